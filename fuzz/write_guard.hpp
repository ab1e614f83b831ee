#pragma once
// The extraction targets' guard and scratch folders.
//
// The fuzzers interpose the C library's file-system calls (open for writing, creat, mkdir,
// rename, link, symlink, unlink, rmdir, truncate, chmod and their *at forms): while a WriteGuard
// lives, a change anywhere but inside its root, and any link at all, aborts the process with the
// call and the path, which libFuzzer reports as a crash and keeps the input of. This lives in the
// fuzzer programs only; the product's own code is unchanged.
#include <filesystem>

namespace brimor::fuzz {

class WriteGuard {
public:
    explicit WriteGuard(const std::filesystem::path& root);
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};

// A fresh, empty folder for one input (the previous input's is removed first), under
// $TMPDIR (else /tmp) in a folder of this process.
std::filesystem::path fresh_scratch();

// Aborts unless everything under `dir` is a plain folder or file (no links, nothing special).
void expect_plain_tree(const std::filesystem::path& dir);

}  // namespace brimor::fuzz
