// The harness's command line as users of aplay and tinyplay type it: getopt's
// forms, one-line refusals of what cannot be honoured, help and version, and
// the stop a signal asks for.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness_fixture.h"
#include "tests/support/signal.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

// -------- bad input: one line on stderr, a non-zero status, no output left behind

TEST_F(harness_test, bad_input_is_one_line_and_a_failure_leaving_no_output) {
    // A valid input of 4410 frames, so that a refusal in the rows using it comes from the option
    // under test and not from the file.
    const std::string good = sine_wav("good.wav", 4410);
    std::ofstream(dir + "/broken.wav") << "RIFF....WAVEfmt this is not audio";
    std::ofstream(dir + "/empty.wav").flush();
    // Serves twice: as a folder given in place of an audio file, and as a profile folder that
    // holds no stream description.
    ASSERT_EQ(mkdir((dir + "/empty-profile").c_str(), 0700), 0);
    // The test never creates this folder, so finding it after a run means the harness did.
    const std::string out = dir + "/out";
    // Status 2 stands for a command line that is refused as typed, 1 for a failure met while
    // carrying it out. Bounds are tried at their edge where it matters: a tone of 8000 Hz at a
    // rate of 16000 is exactly half the rate and already too high.
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
        int status;
    } cases[] = {
        {{"play", dir + "/missing.wav", "--fast", "-o", out}, {}, "cannot read", 1},
        {{"play", dir + "/broken.wav", "--fast", "-o", out}, {}, "cannot read", 1},
        {{"play", dir + "/empty.wav", "--fast", "-o", out}, {}, "empty.wav: the file is empty", 1},
        {{"play", dir + "/empty-profile", "--fast", "-o", out}, {}, "it is a folder, not an audio file", 1},
        {{"play", good, "--fast", "-o", out, "-r", "48000"}, {}, "-r and -c are for headerless .raw and .pcm files", 2},
        {{"play", good, "--device=hw:1,0"}, {}, "a device number; ALSA's hw:CARD,DEVICE goes to -D", 2},
        {{"play", good, "--fast", "-o", out, "-P", dir + "/empty-profile"}, {}, "no stream description", 1},
        {{"play", good, "--fast", "-o", out, "-P", "no-such-card"}, {}, "no card profile named", 1},
        {{"play", good, "--fast", "-o", out, "-P", "mic-only"}, {}, "did not start the card", 1},
        {{"play", good, "--fast", "-o", out, "--module", dir + "/nothing.so"}, {}, "cannot load the module", 1},
        {{"play", good, "--alsa", "-P", "headset-48k", "-o", out},
         {"ALSA_CONFIG_PATH=" + dir + "/no-such.conf"}, "cannot open hw:1,0", 1},
        {{"play", good, "--loud"}, {}, "unknown option '--loud'", 2},
        {{"play", good, "-p", "256"}, {}, "-p and -n go together", 2},
        {{"play", good, "-p", "0", "-n", "4"}, {}, "bad value '0' for -p: a whole number from 1", 2},
        {{"play", dir + "/x.raw", "-r", "0"}, {}, "bad value '0' for -r", 2},
        {{"play", dir + "/x.raw", "--channels=0"}, {}, "bad value '0' for --channels", 2},
        {{"play", good, "-D", "hw:one"}, {}, "bad value 'hw:one' for -D", 2},
        {{"play", good, "--fast=yes"}, {}, "--fast takes no value", 2},
        {{"play", good, "-vq"}, {}, "unknown option '-q'", 2},
        {{"play", good, "--duration"}, {}, "--duration needs a value", 2},
        {{"record", out + "/r.wav", "-r", "fast"}, {}, "bad value 'fast' for -r", 2},
        {{"record", dir + "/r.mp3", "-t", "0.1", "--fast"}, {}, ".mp3 is not among the formats written here (.wav, .flac", 2},
        {{"record", dir + "/r", "-t", "0.1", "--fast"}, {}, "has no extension to name its format (.wav,", 2},
        {{"record", dir + "/r.wav", "-r", "0"}, {}, "bad value '0' for -r: a whole number from 8000 to 192000", 2},
        // The module records from device 0 whatever was asked: refused, not reported as used.
        {{"record", dir + "/r.wav", "-t", "0.1", "--fast", "-d", "5"}, {}, "records from device 0 of the card, not device 5", 2},
        {{"record", dir + "/r.wav", "-t", "0.1", "--fast", "-D", "hw:1,1"}, {}, "not device 1", 2},
        // Flags a command would ignore are not taken.
        {{"record", dir + "/r.wav", "-o", out}, {}, "unknown option '-o'", 2},
        {{"probe", "-t", "1"}, {}, "unknown option '-t'", 2},
        {{"probe", "--tone", "100"}, {}, "unknown option '--tone'", 2},
        {{"demo", "-D", "1", "-o", out}, {}, "unknown option '-D'", 2},
        {{"record", dir + "/r.wav", "-r", "16000", "--tone", "8000"}, {}, "not below the stream's Nyquist", 2},
        {{"record", dir + "/no-folder/r.wav", "-t", "0.1", "--fast"}, {}, "cannot write into", 1},
        {{"record", dir + "/r.wav", "-t", "0.1", "--fast", "-P", "dac-44k1-48k"}, {}, "could not open an input stream", 1},
        {{"probe", "extra"}, {}, "unexpected argument", 2},
        {{"shout"}, {}, "unknown command 'shout'", 2},
        {{"list", "extra"}, {}, "unexpected argument", 2},
        {{"demo", "extra"}, {}, "usb-audio-harness demo: unexpected argument 'extra' (it takes no file)", 2},
        {{"latency", "extra"}, {}, "usb-audio-harness latency: unexpected argument 'extra' (it takes no file)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        const run_result r = run(c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Counts line ends, so a second message, a usage text after the error or a missing final
        // newline all fail.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The rows share one folder, so output left behind by one row also fails the rows after
        // it.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "an output folder left behind";
        for (const char* name : {"/r.wav", "/r.mp3", "/r"})
            EXPECT_NE(access((dir + name).c_str(), F_OK), 0) << name;
    }
}

// A bare --module name is the file in the current folder, as a user means it:
// the loader's refusal of it is said, not its search of the library path.
TEST_F(harness_test, a_bare_module_name_is_the_file_in_the_current_folder) {
    // A sound file under a module's name: it exists, so the loader opens it and then rejects its
    // contents.
    sine_wav("t.wav", 441);
    const run_result r =
        finish(start(HARNESS_PATH, {"probe", "--module", "t.wav"}, {}, false, dir));
    EXPECT_EQ(r.status, 1);
    // The path appears twice, first in the harness's own words and then at the head of the
    // loader's message. The added "./" keeps the loader from searching the library path, which
    // would end in "No such file".
    EXPECT_NE(r.err.find("cannot load the module ./t.wav: ./t.wav: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

// An output folder that exists but cannot be written is refused before
// anything plays or records, in one line. The harness runs in a mount
// namespace where the folder is mounted read-only, which holds for root too.
TEST_F(harness_test, an_unwritable_output_folder_is_refused_up_front) {
    // Three seconds of sound played without --fast, so a harness that checked the folder late
    // would already have printed something to stdout.
    const std::string in = sine_wav("sine.wav", 44100 * 3);
    const std::string locked = dir + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    // Tries out a new user and mount namespace with a command that does nothing, since some
    // systems forbid them; the test is then skipped, not failed.
    if (finish(start("unshare", {"-rm", "true"}, {})).status != 0)
        GTEST_SKIP() << "no mount namespace here";
    // The folder is first bound onto itself because only a mount can be remounted read-only. shift
    // then drops the folder from the arguments, and exec replaces the shell so that the status
    // received is the harness's own.
    const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                               "shift && exec \"$@\"";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"play", in, "-o", locked},
          std::vector<std::string>{"record", locked + "/r.wav", "-t", "3"}}) {
        SCOPED_TRACE(args[0]);
        // After the script text, sh takes the next word as $0, so the second "sh" fills that place
        // and the folder becomes $1.
        std::vector<std::string> all = {"-rm", "sh", "-c", script, "sh", locked, HARNESS_PATH};
        all.insert(all.end(), args.begin(), args.end());
        const run_result r = finish(start("unshare", all, {}));
        EXPECT_EQ(r.status, 1);
        // The whole of stderr is compared, so nothing may precede or follow the line. For record
        // the folder is named with its final slash, for play as it was given.
        EXPECT_EQ(r.err, "usb-audio-harness " + args[0] + ": cannot write into " + locked +
                             (args[0] == "record" ? "/" : "") + ": Read-only file system\n");
        EXPECT_EQ(r.out, "") << "it ran before it failed";
    }
}

TEST_F(harness_test, every_command_has_help_and_version) {
    for (const char* command : {"play", "record", "probe", "list", "demo", "latency"}) {
        const run_result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // rfind with position 0 can match only at the start, so this asks that the help begin with
        // the command's own usage line.
        EXPECT_EQ(r.out.rfind(std::string("Usage: usb-audio-harness ") + command, 0), 0u) << r.out;
        const run_result v = run({command, "--version"});
        EXPECT_EQ(v.status, 0) << command;
        EXPECT_EQ(v.out.rfind("usb-audio-harness ", 0), 0u) << v.out;
        EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << v.out;
    }
    // The version text must not depend on whether a command comes before the option.
    EXPECT_EQ(run({"--version"}).out, run({"play", "--version"}).out);
}

// -------- the command line as aplay takes it

TEST_F(harness_test, options_take_every_getopt_form) {
    // The runs below start in this folder, which lets them use a bare file name and a relative
    // output folder.
    ASSERT_EQ(mkdir((dir + "/cwd").c_str(), 0700), 0);
    // A name that starts with a dash would be read as options; the rows reach it by putting "--"
    // in front.
    write_sound(dir + "/cwd/-odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                korvane_test::sine(4410, 2, 1000, 44100));
    // The rows cover a long option joined by "=", a short one with its value attached, a long name
    // cut short, and two short ones sharing a dash. In the last row 0.05 seconds at 44100 Hz makes
    // the 2205 frames it looks for.
    struct {
        std::vector<std::string> args;
        const char* out;
        const char* err;
    } cases[] = {
        {{"probe", "--profile=restricted-8k"}, "profile restricted-8k, card 1\n", ""},
        {{"probe", "-Prestricted-8k", "-Dhw:3,0"}, "profile restricted-8k, card 3\n", ""},
        {{"probe", "--prof", "only-96k", "-D", "hw:4"}, "profile only-96k, card 4\n", ""},
        {{"probe", "-vPheadset-48k"}, "profile headset-48k", "D usb_audio_hw: "},
        {{"play", "--fast", "-o", "out", "--", "-odd.wav"}, "files       out/played-at-card.wav\n", ""},
        {{"play", "--fast", "-oout", "--duration=0.05", "--", "-odd.wav"}, "2205 given at 44100 Hz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const run_result r = finish(start(HARNESS_PATH, c.args, {}, false, dir + "/cwd"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// -------- stopped by a signal: what was done is kept, the status is the shell's

TEST_F(harness_test, a_signal_stops_cleanly_keeping_valid_files) {
    // Twenty seconds, played without --fast, leave ample time for the signal to arrive before the
    // end.
    const std::string in = sine_wav("long.wav", 44100 * 20);
    struct {
        std::vector<std::string> args;
        const char* started_when;  // in the output folder, or on stderr with -v
        // A shell reports death by a signal as 128 plus its number: SIGINT is 2 and gives 130,
        // SIGTERM is 15 and gives 143.
        int signal, status;
        std::string file;
        // What an undisturbed run would write, such as 48000 * 20 = 960000 frames for play. A
        // stopped run must come out shorter.
        size_t full_frames;
    } cases[] = {
        {{"play", in, "-o", dir + "/out"}, ".played-at-card.wav.partial-", SIGINT, 130,
         dir + "/out/played-at-card.wav", 48000 * 20},
        {{"record", dir + "/rec.wav", "-r", "16000", "-t", "20", "-v"}, "pcm_open in", SIGTERM, 143,
         dir + "/rec.wav", 16000 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const started s = start(HARNESS_PATH, c.args, {});
        ASSERT_GT(s.pid, 0);
        bool running = false;
        // Polls every 10 ms for up to 20 seconds. A fixed wait could send the signal before the
        // harness has begun its work on a slow machine.
        for (int i = 0; i < 2000 && !running; ++i) {
            usleep(10000);
            running = slurp(s.err).find(c.started_when) != std::string::npos;
            // Play shows that it has begun by the partial file in its output folder, record by a
            // line on stderr; either one ends the wait.
            for (const std::string& name : names_in(dir + "/out"))
                running = running || name.find(c.started_when) == 0;
        }
        ASSERT_TRUE(running) << slurp(s.err);
        // Gives the run a moment past its start, so that the signal lands while audio is moving.
        usleep(200000);
        kill(s.pid, c.signal);
        const run_result r = finish(s);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string said = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_NE(r.out.find("stopped     by " + said), std::string::npos) << r.out;
        wav w;
        ASSERT_TRUE(read_wav(c.file, &w)) << "a valid file after the stop";
        // Together with the successful read above, this shows that the file was completed on the
        // signal and that the run did not simply reach its end.
        EXPECT_LT(w.frames(), c.full_frames);
        // Partial files begin with ".played" and the finished one with "played", so this finds
        // just those that were not renamed or removed.
        for (const std::string& name : names_in(dir + "/out"))
            EXPECT_EQ(name.find(".played"), std::string::npos) << "left behind: " << name;
    }
}

}  // namespace
