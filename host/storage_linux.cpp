// Storing a file on Linux: write a temporary beside it, fsync it,
// rename it over the old one, and fsync the folder that holds the rename.
#include "host/storage.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read and write for everyone the process's file mask allows, as a file
// stream would create it.
constexpr mode_t StoredFileMode = 0666;

bool WriteWhole(int file, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = write(file, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    // On disk before the rename, so a power loss leaves the old file or the
    // new one, never an empty one.
    return fsync(file) == 0;
}

// The rename itself is on disk only once the folder that holds the file is:
// the part of `path` before its last slash, or the working folder.
void SyncFolder(const char* path) {
    char folder_path[PATH_MAX] = ".";
    if (const char* slash = std::strrchr(path, '/')) {
        const size_t length = slash == path ? 1 : size_t(slash - path);
        if (length >= sizeof folder_path) return;
        std::memcpy(folder_path, path, length);
        folder_path[length] = '\0';
    }
    const int folder = open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    fsync(folder);
    close(folder);
}

} // namespace

bool StoreFile(const char* path, const char* temp_path, const char* data, size_t size) {
    const int file = open(temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, StoredFileMode);
    if (file < 0) return false;
    const bool complete = WriteWhole(file, data, size);
    if (close(file) != 0 || !complete || std::rename(temp_path, path) != 0) {
        unlink(temp_path);
        return false;
    }
    SyncFolder(path);
    return true;
}
