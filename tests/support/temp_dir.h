// A private folder under the system's temporary one, removed with its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvane_test {

// The constructor makes the folder, put() fills it and the destructor deletes the whole tree, so
// the object must outlive every use of the paths it hands out.
class temp_dir {
public:
    temp_dir() {
        char name[] = "/tmp/korvane_host_XXXXXX";
        // mkdtemp overwrites the X's in place, hence a writable array; path_ stays empty when it
        // fails.
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~temp_dir() {
        const std::string command = "rm -rf '" + path_ + "'";
        if (!path_.empty() && std::system(command.c_str()) != 0) std::perror("rm");
    }
    // A copy would delete the folder while the first object still used it.
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string put(const std::string& relative, const std::string& content) const {
        const std::string full = path_ + "/" + relative;
        const size_t slash = full.rfind('/');
        const std::string command = "mkdir -p '" + full.substr(0, slash) + "'";
        // A failed mkdir marks the test failed but does not stop it.
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

private:
    std::string path_;
};

}  // namespace korvane_test
