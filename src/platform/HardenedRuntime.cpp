/*
 * Checks a running process from outside through /proc in a fixed order: its tracer from status,
 * the loader variables in its starting environment, then every executable file mapping against the
 * bundle and the system library folders. The first violation found is returned, and a /proc file
 * that cannot be read is itself a violation. Mappings are listed by the kernel's mapping query
 * ioctl where it answers, and otherwise parsed from the maps text.
 */
#include "platform/HardenedRuntime.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/ReadFile.h"

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

using Violation = HardenedRuntime::Violation;

// Where the system's own shared libraries live (merged and unmerged /usr layouts).
constexpr std::array<std::string_view, 8> kSystemLibraryFolders = {
    "/usr/lib/", "/usr/lib64/", "/usr/lib32/", "/usr/libx32/",
    "/lib/",     "/lib64/",     "/lib32/",     "/libx32/",
};

// Only an exact name match counts: LD_PRELOAD_X is not flagged, but LD_PRELOAD set to an empty
// value is.
constexpr std::array<std::string_view, 3> kLoaderVariables = {"LD_PRELOAD", "LD_AUDIT",
                                                              "LD_LIBRARY_PATH"};

// Reads all of /proc/<pid>/<name>. A failure becomes a Violation naming the path and the error
// text, so a process whose state is gone or hidden fails the check instead of passing it.
std::expected<QByteArray, Violation> readProcFile(pid_t pid, const char* name) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + name;
    const auto unreadable = [&path](int error) {
        return std::unexpected(Violation{QStringLiteral("its state cannot be read (") +
                                         QString::fromLatin1(path) + QStringLiteral(": ") +
                                         runtime::posix::errnoText(error) + u')'});
    };
    auto contents = runtime::posix::readFile(path);
    if (!contents) {
        return unreadable(contents.error());
    }
    return std::move(*contents);
}

std::expected<void, Violation> checkTracer(pid_t pid) {
    const auto status = readProcFile(pid, "status");
    if (!status) {
        return std::unexpected(status.error());
    }
    // The leading newline anchors the match at a line start, so another field whose name ends in
    // TracerPid: does not match.
    constexpr QByteArrayView field("\nTracerPid:");
    const qsizetype at = status->indexOf(field);
    if (at < 0) {
        return std::unexpected(Violation{QStringLiteral("its state does not name its tracer")});
    }
    // With no newline after the field, end is -1 and the length is negative, so mid takes the rest
    // of the file.
    const qsizetype end = status->indexOf('\n', at + field.size());
    const QByteArray tracer = status->mid(at + field.size(), end - at - field.size()).trimmed();
    // Any value other than 0, an empty one included, counts as traced.
    if (tracer != "0") {
        return std::unexpected(Violation{QStringLiteral("it is being traced (TracerPid ") +
                                         QString::fromLatin1(tracer) + u')'});
    }
    return {};
}

std::expected<void, Violation> checkEnvironment(pid_t pid) {
    const auto environment = readProcFile(pid, "environ");
    if (!environment) {
        return std::unexpected(environment.error());
    }
    // environ holds NUL-separated NAME=VALUE entries: "LD_AUDIT=x\0HOME=/h\0" yields the names
    // LD_AUDIT and then HOME, and the final NUL leaves rest empty.
    std::string_view rest(environment->constData(), static_cast<std::size_t>(environment->size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // An entry without '=' is compared whole, as its own name.
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string_view variable : kLoaderVariables) {
            if (name == variable) {
                return std::unexpected(Violation{QStringLiteral("its environment sets ") +
                                                 QLatin1String(variable.data(), variable.size())});
            }
        }
    }
    return {};
}

// Accepts the code root itself or anything below it as a whole path component. With the root
// /a/App.app, /a/App.app/lib.so passes but /a/App.app2/lib.so does not. The system folders end in
// '/', so a plain prefix test already stops at a component.
bool isAllowedCode(std::string_view path, std::string_view codeRoot) {
    if (path == codeRoot || (path.size() > codeRoot.size() && path.starts_with(codeRoot) &&
                             path[codeRoot.size()] == '/')) {
        return true;
    }
    for (const std::string_view folder : kSystemLibraryFolders) {
        if (path.starts_with(folder)) {
            return true;
        }
    }
    return false;
}

std::expected<void, Violation> checkMappedFile(std::string_view path, std::string_view codeRoot) {
    // The kernel appends " (deleted)" to a mapped file removed since it was mapped. Such a path no
    // longer names the code that is running, so it is refused even inside the bundle.
    if (path.ends_with(" (deleted)") || !isAllowedCode(path, codeRoot)) {
        return std::unexpected(Violation{
            QStringLiteral("it maps executable code from ") +
            QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))) +
            QStringLiteral(", outside its bundle and the system library folders")});
    }
    return {};
}

// The kernel's answer about one mapping at or after an address (Linux 6.11 and later), declared
// here because older headers lack it.
struct ProcmapQuery {
    std::uint64_t size;
    std::uint64_t queryFlags;
    std::uint64_t queryAddress;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t flags;
    std::uint64_t pageSize;
    std::uint64_t offset;
    std::uint64_t inode;
    std::uint32_t deviceMajor;
    std::uint32_t deviceMinor;
    std::uint32_t nameSize;
    std::uint32_t buildIdSize;
    std::uint64_t nameAddress;
    std::uint64_t buildIdAddress;
};
// The request code embeds the struct's size, so the field layout must stay exactly as declared for
// the kernel to accept it.
constexpr unsigned long kProcmapQuery = _IOWR('f', 17, ProcmapQuery);
constexpr std::uint64_t kExecutable = 0x04;
constexpr std::uint64_t kCoveringOrNext = 0x10;
constexpr std::uint64_t kFileBacked = 0x20;

// Asks the kernel for the executable mappings of files alone, which spares it writing out every
// mapping as text; absent where it does not answer such a query.
std::optional<std::expected<void, Violation>> checkMappingsByQuery(pid_t pid,
                                                                   std::string_view codeRoot) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/maps";
    const UniqueFd maps(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!maps.isValid()) {
        return std::nullopt;
    }
    char name[PATH_MAX + 16];
    // Each query returns the first matching mapping at or after address, and the next query starts
    // at that mapping's end, so the walk sees each mapping once in address order.
    for (std::uint64_t address = 0;;) {
        ProcmapQuery query{};
        query.size = sizeof query;
        query.queryFlags = kCoveringOrNext | kExecutable | kFileBacked;
        query.queryAddress = address;
        query.nameAddress = reinterpret_cast<std::uintptr_t>(name);
        query.nameSize = sizeof name;
        if (::ioctl(maps.get(), kProcmapQuery, &query) != 0) {
            // ENOENT means no matching mapping remains: the walk is over and every mapping passed.
            if (errno == ENOENT) {
                return std::expected<void, Violation>();
            }
            // Unknown to this kernel: the mappings are read as text instead.
            if (address == 0 && (errno == ENOTTY || errno == EINVAL)) {
                // Only the first query may fall back to text. Once some mappings have passed by
                // query, a later failure is a violation, not a restart.
                return std::nullopt;
            }
            return std::unexpected(Violation{QStringLiteral("its mappings cannot be read (") +
                                             QString::fromLatin1(path) + QStringLiteral(": ") +
                                             runtime::posix::errnoText(errno) + u')'});
        }
        // The kernel returns the name's length including its terminating NUL, hence the -1.
        const std::string_view mapped(name, query.nameSize > 0 ? query.nameSize - 1 : 0);
        if (auto allowed = checkMappedFile(mapped, codeRoot); !allowed) {
            return allowed;
        }
        address = query.end;
    }
}

// Each line: address perms offset device inode [path]; the path takes the rest of the line.
std::expected<void, Violation> checkMappings(pid_t pid, const QByteArray& codeRoot) {
    const std::string_view root(codeRoot.constData(), static_cast<std::size_t>(codeRoot.size()));
    // A query's answer, pass or violation, is final; only an absent answer leads to reading the
    // text.
    if (auto queried = checkMappingsByQuery(pid, root)) {
        return *queried;
    }
    const auto maps = readProcFile(pid, "maps");
    if (!maps) {
        return std::unexpected(maps.error());
    }
    std::string_view rest(maps->constData(), static_cast<std::size_t>(maps->size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Takes the first five space-separated fields, skipping runs of spaces, and leaves line at
        // the path column: "7f00-7f10 r-xp 00000000 08:01 12   /usr/lib/libc.so.6" gives r-xp and
        // /usr/lib/libc.so.6.
        std::string_view fields[5];
        for (auto& field : fields) {
            const std::size_t start = line.find_first_not_of(' ');
            line = start == std::string_view::npos ? std::string_view() : line.substr(start);
            const std::size_t stop = line.find(' ');
            field = line.substr(0, stop);
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
        }
        const std::string_view permissions = fields[1];
        // The third permission letter is x for executable; other mappings, and lines too short to
        // have it, are skipped.
        if (permissions.size() < 3 || permissions[2] != 'x') {
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        // The path keeps everything after its leading spaces, so spaces inside a name and a "
        // (deleted)" suffix stay part of it.
        const std::string_view path =
            start == std::string_view::npos ? std::string_view() : line.substr(start);
        // Anonymous memory and the kernel's own pages ([vdso], [vsyscall]) are no file.
        if (!path.starts_with('/')) {
            continue;
        }
        if (auto allowed = checkMappedFile(path, root); !allowed) {
            return allowed;
        }
    }
    return {};
}

} // namespace

// The code root is converted to bytes with the file-name encoding, so it compares byte for byte
// with the paths /proc reports.
std::expected<void, Violation> HardenedRuntime::check(pid_t pid, const QString& codeRoot) {
    if (auto traced = checkTracer(pid); !traced) {
        return traced;
    }
    if (auto environment = checkEnvironment(pid); !environment) {
        return environment;
    }
    return checkMappings(pid, QFile::encodeName(codeRoot));
}

} // namespace wyndlark::platform
