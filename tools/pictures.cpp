/*
 * Draws two PNGs by running gnuplot and sox as child processes and waiting for each. Both pictures
 * are first written under a hidden name, then renamed by commit_file, and a failed tool's
 * leftovers are removed. draw_pictures tries the second even when the first failed, and collects
 * the reasons as text.
 */
#include "tools/pictures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/analysis.h"
#include "tools/output_files.h"

extern char** environ;

namespace harness {

namespace {

bool spectrum(const audio& a, const std::string& title, const std::string& png, std::string* why) {
    // The check is on the hidden name because that is what the script holds. quoted drops such
    // characters, so gnuplot would otherwise write to a different name from the one commit_file
    // renames.
    if (!plain_path(temporary_name(png))) {
        *why = "gnuplot cannot be given a path holding a quote or backslash: " + png;
        return false;
    }
    const std::vector<double> db = spectrum_dbfs(a.samples, a.channels, 0, 8192);
    const std::string data = temporary_name(png) + ".dat";
    {
        std::ofstream out(data);
        // Bin k lies at k * rate / 8192 Hz: at 48000 Hz, bin 1024 is 6000 Hz. Bin 0 is left out
        // because 0 Hz has no place on a logarithmic axis.
        for (size_t k = 1; k < db.size(); ++k) out << double(k) * a.rate / 8192 << ' ' << db[k] << '\n';
        if (!out.flush()) {
            *why = "cannot write " + data;
            std::remove(data.c_str());
            return false;
        }
    }
    const std::string partial = temporary_name(png);
    const std::string script =
        "set terminal pngcairo size 900,480; set output " + quoted(partial) + "; set title " +
        quoted(title) + "; set logscale x; set xrange [20:" + std::to_string(a.rate / 2) +
        "]; set yrange [-160:0]; set grid; set xlabel 'Hz'; set ylabel 'dBFS';"
        " plot " + quoted(data) + " using 1:2 with lines notitle";
    const bool ok = run({"gnuplot", "-e", script}, why);
    std::remove(data.c_str());
    if (!ok) {
        std::remove(partial.c_str());
        return false;
    }
    return commit_file(partial, png, why);
}

bool spectrogram(const std::string& wav, const std::string& title, const std::string& png,
                 std::string* why) {
    const std::string partial = temporary_name(png);
    // sox picks the output's type from its name; the hidden name ends otherwise.
    const std::string named = partial + ".png";
    // "remix 1" keeps the first channel only, so the picture has one panel whatever the WAV's
    // channel count.
    if (!run({"sox", wav, "-n", "remix", "1", "spectrogram", "-o", named, "-t", title}, why)) {
        std::remove(named.c_str());
        return false;
    }
    return commit_file(named, png, why);
}

}  // namespace

// args must hold at least the program's name, which is looked up on PATH. The argv pointers point
// into args' own strings, and the list must end with a null.
bool run(const std::vector<std::string>& args, std::string* why) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", 01, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", 01, 0);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawnp returns the error number itself rather than setting errno, so e is what gets
    // tested and printed.
    if (e != 0) {
        *why = args[0] + (e == ENOENT ? std::string(" is not installed")
                                      : " cannot be run: " + std::string(strerror(e)));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; it is then repeated, so the child is still reaped and its
    // status read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A spawn may report success although the program could not be executed; the child then exits
    // with 127, which is why that status is also read as not installed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = args[0] +
               (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " is not installed" : " failed");
        return false;
    }
    return true;
}

std::string quoted(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '"' && c != '\\' && c != '\n') out += c;
    return "\"" + out + "\"";
}

bool plain_path(const std::string& path) { return path.find_first_of("\"\\\n") == std::string::npos; }

std::string draw_pictures(const audio& a, const std::string& wav, const std::string& title,
                          const std::string& spectrum_png, const std::string& spectrogram_png) {
    std::string problems, why;
    if (!spectrum(a, title, spectrum_png, &why))
        problems += "no PNG: " + why + " (" + spectrum_png + ")\n";
    if (!spectrogram(wav, title, spectrogram_png, &why))
        problems += "no PNG: " + why + " (" + spectrogram_png + ")\n";
    return problems;
}

}  // namespace harness
