#include "platform/xpc/ProcessImage.h"

#include "runtime/posix/ReadFile.h"

#include <QByteArray>
#include <cstring>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// Where the kernel put the program's random bytes, from its auxiliary vector (pairs of type and
// value, up to AT_NULL).
std::optional<unsigned long> randomBytesAddress(const QByteArray& vector) {
    unsigned long entry[2] = {};
    for (qsizetype at = 0; at + qsizetype(sizeof entry) <= vector.size(); at += sizeof entry) {
        std::memcpy(entry, vector.constData() + at, sizeof entry);
        if (entry[0] == AT_RANDOM) {
            return entry[1];
        }
        if (entry[0] == AT_NULL) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ProcessImage> ProcessImage::of(pid_t pid) {
    // Each part is read on its own: an exec between two reads gives an image that matches no
    // later look at the process, so a change is never missed, only seen early.
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    struct stat running {};
    if (::stat((folder + "/exe").constData(), &running) != 0) {
        return std::nullopt;
    }
    const auto vector = runtime::posix::readFile(folder + "/auxv");
    if (!vector) {
        return std::nullopt;
    }
    const auto address = randomBytesAddress(*vector);
    if (!address) {
        return std::nullopt;
    }
    const auto memory = runtime::posix::openForReading(folder + "/mem");
    if (!memory) {
        return std::nullopt;
    }
    ProcessImage image{running.st_dev, running.st_ino, {}};
    const auto size = static_cast<ssize_t>(image.execRandom.size());
    if (::pread(memory->get(), image.execRandom.data(), image.execRandom.size(),
                static_cast<off_t>(*address)) != size) {
        return std::nullopt;
    }
    return image;
}

} // namespace wyndlark::platform
