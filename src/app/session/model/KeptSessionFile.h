#pragma once

namespace wyndlark {

// Why session.json was kept in place: it could not be moved aside.
enum class KeptSessionFile {
    cannotBeRead,
    notASession,
};

} // namespace wyndlark
