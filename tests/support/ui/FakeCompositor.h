#pragma once

#include <memory>

namespace wyndlark::testkit {

// Another client of the test's X server that owns the default screen's compositing-manager
// selection while it lives, as a compositor does from the moment it starts; it composites
// nothing. Its going is a compositor that quit.
class FakeCompositor {
public:
    FakeCompositor();
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    // Whether it holds the selection.
    [[nodiscard]] bool owns() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace wyndlark::testkit
