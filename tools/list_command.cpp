// list: the shipped card profiles, a line each.
#include <cstdio>

#include "tools/card_profile.h"
#include "tools/commands.h"
#include "tools/install_paths.h"
#include "tools/profile_summary.h"

namespace harness {

const command_entry list_entry = {
    "list", "", "the shipped card profiles, a line each (probe --list)", 0,
    "The shipped card profiles, a line each: its name, the card's name and number, each\n"
    "direction's first formats, channels and rates, the properties it sets. Any of them\n"
    "goes to -P; the simulated card offers only the formats and channel counts its\n"
    "stream description lists.\n",
    nullptr,
};

// A profile that fails to load still gets its row, with the reason where the summary would stand,
// and the status stays 0. Only an empty list of names gives 1.
int print_profiles() {
    const std::vector<std::string> names = shipped_profiles();
    if (names.empty()) {
        std::fprintf(stderr, "usb-audio-harness list: no card profiles in %s\n",
                     shipped_cards_dir().c_str());
        return 1;
    }
    for (const std::string& name : names) {
        card_profile p;
        std::string why;
        const bool ok = load_profile(name, &p, &why);
        std::printf("%-18s %s\n", name.c_str(), ok ? profile_summary(p).c_str() : why.c_str());
    }
    return 0;
}

int list_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, list_entry, &o);
    // parse returns 0 to go on. Its 1 ends the command with status 0, and any other value becomes
    // 2, the status main also gives for an unknown command.
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    return print_profiles();
}

}  // namespace harness
