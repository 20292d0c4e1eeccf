/*
 * Holds the GL state behind every orb's aura: one lazily built shared instance with its own
 * context on an offscreen surface, a linked program, an empty vertex array and framebuffers cached
 * by pixel size. build makes the context current, compiles both stages, links them and releases
 * the context again. render makes the context current for each frame, draws one triangle that
 * covers the target using the uniform array, and reads the result back. A post routine tears the
 * shared instance down, and from then on shared returns null.
 */
#include "app/ui/orb/OrbeMotor.h"

#include "app/ui/orb/OrbeShader.h"
#include "runtime/Log.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>

namespace wyndlark::ui {

namespace {

// Function-local, so the slot exists on first use. shared fills it and the post routine empties
// it.
std::unique_ptr<OrbeMotor>& sharedSlot() {
    static std::unique_ptr<OrbeMotor> motor;
    return motor;
}
// Set once the post routine has run.
bool sharedGone = false;

// The info log of a shader or program, as the compiler wrote it.
QString infoLog(QOpenGLFunctions& gl, GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // At least one byte, so data() can be written even when the log is empty. A length of 0 writes
    // nothing, written stays 0 and the result is an empty string.
    QByteArray text(std::max(length, 1), '\0');
    GLsizei written = 0;
    if (isProgram) {
        gl.glGetProgramInfoLog(object, length, &written, text.data());
    } else {
        gl.glGetShaderInfoLog(object, length, &written, text.data());
    }
    // Keeps only what the driver wrote, which drops the terminating null and any unused tail.
    text.truncate(written);
    return QString::fromUtf8(text);
}

// Compiles one stage from the text exactly as given, so the compiler's line numbers are the
// text's own (Qt's shader class rewrites the text ahead of the first line).
std::expected<GLuint, QString> compile(QOpenGLFunctions& gl, GLenum stage,
                                       const std::string& source) {
    const GLuint shader = gl.glCreateShader(stage);
    const char* text = source.c_str();
    // An explicit length means the text's own terminating null is not counted, since size() leaves
    // it out.
    const auto length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        QString log = infoLog(gl, shader, false);
        // A stage that fails is deleted here, so a caller only ever owns shaders that compiled.
        gl.glDeleteShader(shader);
        return std::unexpected(std::move(log));
    }
    return shader;
}

} // namespace

OrbeMotor::OrbeMotor() = default;

OrbeMotor::~OrbeMotor() {
    // The GL objects go while their context is current; the context and surface after them.
    if (m_context && m_surface && m_context->makeCurrent(m_surface.get())) {
        // Clearing the map destroys each framebuffer while the context is current.
        m_targets.clear();
        m_vertexArray.reset();
        if (m_program != 0) {
            m_context->functions()->glDeleteProgram(m_program);
        }
        m_context->doneCurrent();
    }
}

void OrbeMotor::configureBeforeApplication() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // 3.3 core matches the shaders' version line, and build rejects any context below it.
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    // Context sharing lets the orb's context join the global share context that build asks for.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

OrbeMotor* OrbeMotor::shared() {
    // The lambda runs once per process. A failed create leaves the slot empty, so every later call
    // returns null without trying again.
    static const bool built = [] {
        auto made = create(OrbeShader::fragmentSource());
        if (made) {
            sharedSlot() = std::move(*made);
            // The context goes with the application object, not in a static destructor after
            // it, when the platform it was made on is gone.
            qAddPostRoutine([] {
                sharedSlot().reset();
                sharedGone = true;
            });
        }
        return true;
    }();
    (void)built;
    // Null both after teardown and when the build failed.
    return sharedGone ? nullptr : sharedSlot().get();
}

std::expected<std::unique_ptr<OrbeMotor>, OrbeMotorError>
OrbeMotor::create(const std::string& fragmentSource) {
    // Built with new because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<OrbeMotor> motor(new OrbeMotor);
    auto built = motor->build(fragmentSource);
    if (!built) {
        return std::unexpected(std::move(built.error()));
    }
    return motor;
}

std::expected<void, OrbeMotorError> OrbeMotor::build(const std::string& fragmentSource) {
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(QSurfaceFormat::defaultFormat());
    m_context->setShareContext(QOpenGLContext::globalShareContext());
    // A context that was created but reports a version below 3.3 counts as no context, the same as
    // one that could not be created.
    if (!m_context->create() || m_context->format().version() < qMakePair(3, 3)) {
        return std::unexpected(OrbeNoContext{});
    }
    m_surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the context's actual format so makeCurrent can pair the two.
    m_surface->setFormat(m_context->format());
    m_surface->create();
    if (!m_surface->isValid() || !m_context->makeCurrent(m_surface.get())) {
        return std::unexpected(OrbeNoContext{});
    }
    QOpenGLFunctions& gl = *m_context->functions();
    // Every failure after makeCurrent goes through here: it logs the compiler text, releases the
    // context and returns that text as the error.
    auto fail = [this](const QString& log) -> std::expected<void, OrbeMotorError> {
        Log::error(QStringLiteral("[Orbe] no compila el shader: ") + log);
        m_context->doneCurrent();
        return std::unexpected(OrbeNoProgram{log});
    };

    auto vertex = compile(gl, GL_VERTEX_SHADER, OrbeShader::vertexSource());
    if (!vertex) {
        return fail(vertex.error());
    }
    auto fragment = compile(gl, GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) {
        // The vertex stage compiled, so it has to be deleted here when the fragment stage fails.
        gl.glDeleteShader(*vertex);
        return fail(fragment.error());
    }
    m_program = gl.glCreateProgram();
    gl.glAttachShader(m_program, *vertex);
    gl.glAttachShader(m_program, *fragment);
    gl.glLinkProgram(m_program);
    // The program keeps what it linked; the stages are not needed apart from it.
    gl.glDeleteShader(*vertex);
    gl.glDeleteShader(*fragment);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        return fail(infoLog(gl, m_program, true));
    }
    // The location of the float array u that the fragment text declares; render uploads the whole
    // block there.
    m_uniformLocation = gl.glGetUniformLocation(m_program, "u");
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create();
    m_context->doneCurrent();
    return {};
}

QOpenGLFramebufferObject* OrbeMotor::target(QSize pixels) {
    // operator[] inserts an empty slot for a size not seen before. The first request at 200x200
    // builds that framebuffer, later ones reuse it, and every distinct size stays cached until
    // destruction.
    auto& slot = m_targets[{pixels.width(), pixels.height()}];
    if (!slot) {
        QOpenGLFramebufferObjectFormat format;
        // No depth or stencil attachment, since the aura is a single flat draw.
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(0x8058); // GL_RGBA8
        slot = std::make_unique<QOpenGLFramebufferObject>(pixels, format);
    }
    return slot.get();
}

QImage OrbeMotor::render(const OrbeUniforms& uniforms, QSize pixels) {
    // The context is made current for each frame because build released it. An empty size returns
    // before any GL call is made.
    if (pixels.isEmpty() || !m_context->makeCurrent(m_surface.get())) {
        return {};
    }
    QOpenGLFramebufferObject* fbo = target(pixels);
    if (!fbo->isValid() || !fbo->bind()) {
        m_context->doneCurrent();
        return {};
    }
    QOpenGLFunctions& gl = *m_context->functions();
    gl.glViewport(0, 0, pixels.width(), pixels.height());
    // Blending off and a transparent clear, so each pixel holds exactly what the shader wrote,
    // alpha included.
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(m_program);
    // The whole block in one call, slot i at index i.
    gl.glUniform1fv(m_uniformLocation, static_cast<GLsizei>(uniforms.size()), uniforms.data());
    m_vertexArray->bind();
    // Three vertices and no buffers: the vertex stage works out its positions from gl_VertexID
    // alone.
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    m_vertexArray->release();
    gl.glUseProgram(0);
    // The argument flips the read-back so the top row comes first. The framebuffer and context are
    // released before the image is returned.
    QImage image = fbo->toImage(true);
    fbo->release();
    m_context->doneCurrent();
    return image;
}

} // namespace wyndlark::ui
