// How the harness's output files appear: each is written under a hidden name
// beside its own and renamed into place once whole, into a folder checked up
// front, so a failure leaves neither a part of a file nor an empty folder.
#pragma once

#include <string>
#include <vector>

namespace harness {

// The hidden name beside path that the writers write to first.
std::string temporary_name(const std::string& path);
// Renames a finished temporary file into place; removes it on failure.
bool commit_file(const std::string& temporary, const std::string& path, std::string* why);

// Whether a file can be made in the existing folder; false with *why
// ("cannot write into DIR: Permission denied").
bool writable_folder(const std::string& folder, std::string* why);

// An output folder: made with its missing parents, and those it made removed
// again when it goes if they are still empty, so a run that failed or was
// stopped before it wrote anything leaves no empty folder behind.
class output_dir {
public:
    output_dir() = default;
    ~output_dir();
    output_dir(const output_dir&) = delete;
    output_dir& operator=(const output_dir&) = delete;

    // Made, and writable; false with *why.
    bool make(const std::string& dir, std::string* why);

private:
    std::vector<std::string> made_;
};

}  // namespace harness
