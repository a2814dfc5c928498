// The harness as installed: into a fresh prefix, moved, and run from elsewhere.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness_fixture.h"
#include "tests/support/signal.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

// -------- installed

// Installed into a fresh prefix, then moved elsewhere, it runs from another
// folder with nothing of the test's environment, and (where a mount namespace
// can be had) with the build tree and the sources hidden under empty folders.
TEST_F(harness_test, the_installed_harness_runs_without_the_build_tree) {
    const std::vector<std::string> install = {"--install", BUILD_DIR, "--prefix", dir + "/prefix"};
    const run_result installed = finish(start(CMAKE_COMMAND_PATH, install, {}));
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_EQ(std::rename((dir + "/prefix").c_str(), (dir + "/moved").c_str()), 0);
    const std::string share = dir + "/moved/share";
    EXPECT_EQ(access((share + "/usb-audio-harness/cards/headset-48k/stream0").c_str(), R_OK), 0);
    const std::string completion = share + "/bash-completion/completions/usb-audio-harness";
    const std::string load = "source \"$0\" && complete -p usb-audio-harness";
    EXPECT_EQ(finish(start("bash", {"-c", load, completion}, {})).status, 0);
    ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0700), 0);
    const std::string in = sine_wav("elsewhere/sine.wav", 4410);
    const std::string harness = dir + "/moved/bin/usb-audio-harness";
    // A sanitized build's harness keeps its checks, but not the leak check, whose
    // suppressions live in the hidden sources.
    std::vector<std::string> clean = {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
        clean.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    const bool can_hide = finish(start("unshare", {"-rm", "true"}, clean, true)).status == 0;
    if (!can_hide) std::fprintf(stderr, "no mount namespace here: the build tree stays in view\n");
    const auto hidden = [&](const std::vector<std::string>& args) {
        if (!can_hide) return finish(start(harness, args, clean, true, dir + "/elsewhere"));
        const std::string script =
            "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" && shift 2 && exec \"$@\"";
        std::vector<std::string> all = {"-rm", "sh", "-c", script, "sh", BUILD_DIR, SOURCE_DIR,
                                        harness};
        all.insert(all.end(), args.begin(), args.end());
        return finish(start("unshare", all, clean, true, dir + "/elsewhere"));
    };
    const run_result probe = hidden({"probe", "-P", "restricted-8k"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find("  card          8000 Hz, S16_LE, 1 channel\n"), std::string::npos)
        << probe.out;
    const run_result play = hidden({"play", "sine.wav", "--fast", "-o", "out"});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("files       out/played-at-card.wav\n"), std::string::npos) << play.out;
    wav at_card;
    ASSERT_TRUE(read_wav(dir + "/elsewhere/out/played-at-card.wav", &at_card));
    EXPECT_NEAR(double(at_card.frames()), 4800, 16);
    EXPECT_EQ(hidden({"list"}).status, 0);

    // The manual page's sections, written from the harness's own --help.
    const std::string man = slurp(share + "/man/man1/usb-audio-harness.1");
    for (const char* part : {".SH SYNOPSIS\n", ".SH \"EXIT STATUS\"\n", ".SH ENVIRONMENT\n",
                             "KORVANE_MODULE", "KORVANE_CARDS", ".SH \"COMMAND RECORD\"\n",
                             "aplay differs"})
        EXPECT_NE(man.find(part), std::string::npos) << part;

    // The completion offers what each command's --help lists, and nothing else.
    struct {
        std::vector<std::string> words;  // after the harness; the last is being completed
        std::vector<const char*> offered, not_offered;
    } completions[] = {
        {{""}, {"play", "record", "probe", "list", "demo"}, {"--fast"}},
        {{"probe", "--"}, {"--rate", "--list", "--json", "--card"}, {"--tone", "--seconds", "--standby-at", "--out"}},
        {{"record", "-"}, {"-t", "--tone", "-d", "--standby-at"}, {"-o", "--out", "--duration"}},
        {{"demo", "-"}, {"-t", "-o", "--fast"}, {"-D", "--alsa", "--json"}},
        {{"play", "-P", ""}, {"headset-48k", "mixer-8ch"}, {"--fast"}},
    };
    for (const auto& c : completions) {
        SCOPED_TRACE(c.words[0] + " " + c.words.back());
        std::string words = "\"$1\"";
        for (const std::string& w : c.words) words += " '" + w + "'";
        const std::string complete = "source \"$0\" && COMP_WORDS=(" + words + ") && COMP_CWORD=" +
                                     std::to_string(c.words.size()) +
                                     " && _usb_audio_harness && printf '%s\\n' \"${COMPREPLY[@]}\"";
        const run_result r = finish(start("bash", {"-c", complete, completion, harness}, {}, false, dir));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string lines = "\n" + r.out;
        for (const char* word : c.offered)
            EXPECT_NE(lines.find(std::string("\n") + word + "\n"), std::string::npos) << word << lines;
        for (const char* word : c.not_offered)
            EXPECT_EQ(lines.find(std::string("\n") + word + "\n"), std::string::npos) << word << lines;
    }
}

}  // namespace
