#include "utils/atomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace altrix {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int error) {
    throw std::runtime_error("Cannot write " + file.string() + ": " + what + " (" + std::strerror(error) + ")");
}

// Flushes the folder's entries, so that a rename in it survives a crash.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    // mkstemp creates the file with O_EXCL and mode 0600, under a name no other file has.
    std::string name = file.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot create a temporary file", file, errno);
    const std::filesystem::path temporary = name;
    auto abandon = [&](const std::string& what, int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, file, error);
    };
    for (std::size_t written = 0; written < content.size();) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon("writing failed", n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) abandon("flushing failed", errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon("closing failed", errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) abandon("replacing the file failed", errno);
    syncFolder(file.parent_path());
}

}  // namespace altrix
