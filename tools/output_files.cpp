#include "tools/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace harness {

std::string temporary_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".partial-" + std::to_string(getpid());
}

bool commit_file(const std::string& temporary, const std::string& path, std::string* why) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    // The rename's "No such file" would name the wrong file: the one missing is
    // the hidden one, which its writer could not make.
    *why = errno == ENOENT && access(temporary.c_str(), F_OK) != 0
               ? "cannot write " + path + ": its writer could not make " + temporary
               : "cannot put " + path + " in place: " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

bool writable_folder(const std::string& folder, std::string* why) {
    // Checked before the run, so a failure to write does not come after a whole
    // file has played or been recorded.
    if (access(folder.c_str(), W_OK | X_OK) == 0) return true;
    *why = "cannot write into " + folder + ": " + std::strerror(errno);
    return false;
}

output_dir::~output_dir() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());  // only if empty
}

bool output_dir::make(const std::string& dir, std::string* why) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0777) == 0) {
            made_.push_back(part);
        } else if (errno != EEXIST) {
            *why = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = dir + " is not a folder";
        return false;
    }
    return writable_folder(dir, why);
}

}  // namespace harness
