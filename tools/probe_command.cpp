// probe: what the module reports and chooses for a card.
#include <cstdio>

#include "tools/commands.h"
#include "tools/install_paths.h"
#include "tools/module_host.h"
#include "tools/probe_json.h"
#include "tools/probe_report.h"

namespace harness {

// k_list lets the same command print the card profiles instead of probing one.
const command_entry probe_entry = {
    "probe", "[options]", "what the module reports and chooses for a card",
    k_card | k_device | k_periods | k_profile | k_module | k_rate | k_json | k_list,
    "Shows what the module reports and chooses for a card: the device's devices mask, each\n"
    "stream's format, channel mask, rate, buffer size and latency before and after its\n"
    "start (the codes by name beside the numbers), the rate, sample format and channels it\n"
    "opens the card with in each direction, and the module's log lines. It starts each\n"
    "stream with one buffer of silence, as fast as the card allows; -d is the output's\n"
    "device, the input is device 0.\n",
    nullptr,
};

int probe_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, probe_entry, &o);
    // A parse result of 1 ends the command with exit status 0; other nonzero results give 2, apart
    // from the 1 used below when the card or module fails.
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (o.list) return print_profiles();
    o.fast = true;
    std::string why;
    card_session card;
    module_host module;
    // The card starts before the module is opened, and a failure in the first skips the second, so
    // why holds the reason for the step that failed. With module declared after card, it is also
    // destroyed before it.
    if (!card.start(o, &why) || !module.open(module_path(o), &why)) {
        std::fprintf(stderr, "usb-audio-harness probe: %s\n", why.c_str());
        return 1;
    }
    audio_hw_device* dev = module.device();
    const uint32_t devices = dev->get_supported_devices(dev);
    // The output stream is closed again before the input one is opened. A direction whose open
    // fails is reported as such, and the exit status stays 0.
    const direction_probe out = probe_output(o, dev, card);
    const direction_probe in = probe_input(o, dev, card);
    if (o.json) print_probe_json(card, devices, out, in);
    else print_probe(card, devices, out, in);
    return 0;
}

}  // namespace harness
