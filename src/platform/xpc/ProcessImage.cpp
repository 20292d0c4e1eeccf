#include "platform/xpc/ProcessImage.h"

#include "runtime/posix/ReadFile.h"

#include <QByteArray>
#include <cstring>
#include <sys/auxv.h>
#include <sys/uio.h>

namespace wyndlark::platform {

namespace {

QByteArray procPath(pid_t pid, const char* name) {
    return "/proc/" + QByteArray::number(pid) + '/' + name;
}

// Where the kernel put the program's random bytes, from its auxiliary vector (pairs of type and
// value, up to AT_NULL).
std::optional<std::uintptr_t> randomBytesAddress(const QByteArray& vector) {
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

// The random bytes' worth of memory at `address` in the process that runs as `pid` now (not a
// copy of some earlier program's memory).
bool readMemory(pid_t pid, std::uintptr_t address, std::array<std::uint8_t, 16>& bytes) {
    iovec local{bytes.data(), bytes.size()};
    iovec remote{reinterpret_cast<void*>(address), bytes.size()};
    return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == ssize_t(bytes.size());
}

} // namespace

std::optional<ProcessImage> ProcessImage::of(pid_t pid) {
    // Two reads, the vector and then the memory: an exec that lands between them is not seen,
    // and the bytes taken are then whatever the next program holds at that place.
    const auto vector = runtime::posix::readFile(procPath(pid, "auxv"));
    if (!vector) {
        return std::nullopt;
    }
    const auto address = randomBytesAddress(*vector);
    ProcessImage image;
    if (!address || !readMemory(pid, *address, image.m_random)) {
        return std::nullopt;
    }
    image.m_randomAddress = *address;
    return image;
}

bool ProcessImage::isRunBy(pid_t pid) const {
    // The address is not read again: it is fixed for the life of a program. A later program has
    // other random bytes there, or none, unless it copied the earlier ones into place, which takes
    // having read that program's memory: a debugger's right over it, which would let it write
    // into the checked program itself as well.
    std::array<std::uint8_t, 16> random{};
    return readMemory(pid, m_randomAddress, random) && random == m_random;
}

} // namespace wyndlark::platform
