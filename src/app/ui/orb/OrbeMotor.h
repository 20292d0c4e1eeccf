#pragma once

#include "app/ui/orb/OrbeMotorError.h"
#include "app/ui/orb/OrbeU.h"

#include <QImage>
#include <QSize>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLVertexArrayObject;

namespace wyndlark::ui {

// The GL objects every orb shares: a context of its own on an offscreen surface, the aura's
// program and one render target per size. The aura is drawn offscreen and read back, so the
// views under it show through its transparent pixels and an orb is an ordinary widget that any
// platform can paint and grab. Main thread only.
class OrbeMotor {
public:
    ~OrbeMotor();
    OrbeMotor(const OrbeMotor&) = delete;
    OrbeMotor& operator=(const OrbeMotor&) = delete;

    // Asks for what the orb needs of every GL context (3.3 core, 8-bit alpha, contexts sharing
    // their objects). Called before the application object exists: once it does, the defaults
    // no longer reach the contexts it made.
    static void configureBeforeApplication();

    // The process's one instance, built on first use from the aura's source; null when there is
    // no GL or the program does not build (then every orb shows its disc and mark only). A
    // program that does not build is logged once, with the compiler's log.
    [[nodiscard]] static OrbeMotor* shared();

    // Builds the objects with `fragmentSource` for the fragment stage. A program that does not
    // build is logged as "[Orbe] no compila el shader: " and the compiler's log.
    [[nodiscard]] static std::expected<std::unique_ptr<OrbeMotor>, OrbeMotorError>
    create(const std::string& fragmentSource);

    // One frame of the aura, `pixels` large: premultiplied RGBA, top row first. A null image when
    // the size is empty or the context is lost.
    [[nodiscard]] QImage render(const OrbeUniforms& uniforms, QSize pixels);

private:
    OrbeMotor();
    [[nodiscard]] std::expected<void, OrbeMotorError> build(const std::string& fragmentSource);
    QOpenGLFramebufferObject* target(QSize pixels);

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    unsigned m_program = 0;
    // A core profile draws nothing without a vertex array object bound, even an empty one.
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    std::map<std::pair<int, int>, std::unique_ptr<QOpenGLFramebufferObject>> m_targets;
    int m_uniformLocation = -1;
};

} // namespace wyndlark::ui
