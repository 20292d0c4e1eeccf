/*
 * Tests the orb's fragment shader: the layout of its generated source, its GPU output against the
 * CPU reference, that reveal 0 clears every pixel, and that a body that fails to compile is logged
 * with the compiler's line. atRest builds the parameters a renderer sends, each ShaderCase adjusts
 * them, the shared OrbeMotor renders an image, and compare samples pixels of it against
 * orbeReference. The GPU tests stop at an assertion when no GL 3.3 core context can be had.
 */
#include "app/ui/orb/OrbeShader.h"
#include "OrbeReference.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/OrbeU.h"
#include "support/LogCapture.h"

#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace wyndlark::ui {
namespace {

using testkit::orbeReference;

TEST(OrbeShaderTest, DefinesFollowTheSlotListRightAfterTheVersionLine) {
    const QStringList lines = QString::fromStdString(OrbeShader::fragmentSource()).split('\n');
    // The version line, one define per slot and a blank line come before the body.
    ASSERT_GT(lines.size(), 32);
    EXPECT_EQ(lines[0], "#version 330 core");
    for (std::size_t i = 0; i < orbeSlotCount; ++i) {
        EXPECT_EQ(lines[static_cast<int>(i) + 1],
                  QStringLiteral("#define U_%1 u[%2]")
                      .arg(QString::fromUtf8(orbeSlotNames[i].data(),
                                             static_cast<qsizetype>(orbeSlotNames[i].size())))
                      .arg(i));
    }
    // Spot checks pin C1R at slot 8 and CLARO at slot 29, the last, so slot 30 is none.
    EXPECT_EQ(lines[9], "#define U_C1R u[8]");
    EXPECT_EQ(lines[30], "#define U_CLARO u[29]");
    EXPECT_EQ(lines[31], "");
    EXPECT_FALSE(orbeSlot(29) == std::nullopt);
    EXPECT_EQ(orbeSlot(30), std::nullopt);
}

// Parameters as the renderer sends them, before a case changes some.
OrbeUniforms atRest(int w, int h, bool claro) {
    OrbeUniforms u{};
    auto set = [&u](OrbeU s, float v) { slot(u, s) = v; };
    set(OrbeU::resX, static_cast<float>(w));
    set(OrbeU::resY, static_cast<float>(h));
    set(OrbeU::time, 3.7f);
    set(OrbeU::awake, 0.05f);
    // Colour 1 is the appearance's neutral, dark grey in light and off-white in dark; colour 2 is
    // lime and colour 3 near-black in both.
    const float neutral[3] = {claro ? 40 / 255.0f : 245 / 255.0f,
                              claro ? 40 / 255.0f : 243 / 255.0f,
                              claro ? 45 / 255.0f : 238 / 255.0f};
    const float lime[3] = {231 / 255.0f, 1.0f, 81 / 255.0f};
    for (int c = 0; c < 3; ++c) {
        // Relies on each colour's green and blue slots following its red.
        u[static_cast<std::size_t>(OrbeU::c1r) + c] = neutral[c];
        u[static_cast<std::size_t>(OrbeU::c2r) + c] = lime[c];
        u[static_cast<std::size_t>(OrbeU::c3r) + c] = 17 / 255.0f;
    }
    set(OrbeU::scale, 1 / 0.86f);
    set(OrbeU::wobble, 0.9f);
    set(OrbeU::glow, 1);
    set(OrbeU::bleed, 1);
    set(OrbeU::highlight, 1);
    set(OrbeU::swirl, 0.8f);
    set(OrbeU::orbit, std::numbers::pi_v<float> / 2);
    set(OrbeU::echoX, 0.55f);
    set(OrbeU::reveal, 1);
    set(OrbeU::opacity, 1);
    set(OrbeU::trail, 1);
    set(OrbeU::claro, claro ? 1.0f : 0.0f);
    return u;
}

// claro picks the base appearance; adjust changes slots after atRest has set them.
struct ShaderCase {
    const char* name;
    bool claro;
    void (*adjust)(OrbeUniforms&);
};

// Beyond the rest state, the cases reach opacity above 1, the reach, orbit and echo paths, the
// trail 0 guard and reveal 0.
const ShaderCase shaderCases[] = {
    {"dark at rest", false, [](OrbeUniforms&) {}},
    {"light, opacity 1.7", true, [](OrbeUniforms& u) { slot(u, OrbeU::opacity) = 1.7f; }},
    {"reach with orbit, rotation and echo", false,
     [](OrbeUniforms& u) {
         slot(u, OrbeU::reachX) = 0.04f;
         slot(u, OrbeU::reachY) = -0.02f;
         slot(u, OrbeU::orbit) = -2.3f;
         slot(u, OrbeU::rotation) = 0.9f;
         slot(u, OrbeU::echoX) = 0.18f;
         slot(u, OrbeU::echoY) = 0.6f;
         slot(u, OrbeU::near) = 0.4f;
         slot(u, OrbeU::awake) = 0.3f;
         slot(u, OrbeU::highlight) = 1.4f;
     }},
    {"trail 0", false, [](OrbeUniforms& u) { slot(u, OrbeU::trail) = 0; }},
    {"reveal 0", true, [](OrbeUniforms& u) { slot(u, OrbeU::reveal) = 0; }},
};

// beyond3 counts samples whose worst channel is off by more than 3/255; worst is the largest
// difference over all samples.
struct Comparison {
    int sampled = 0;
    int beyond3 = 0;
    int worst = 0;
};

// Holds sampled pixels of `image` against the CPU reference, channel by channel in 1/255 steps.
Comparison compare(const QImage& image, const OrbeUniforms& u) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A fixed seed makes every run sample the same 2000 pixels.
    std::mt19937 random(20251215);
    Comparison result;
    const int h = rgba.height();
    for (int n = 0; n < 2000; ++n) {
        const int x = static_cast<int>(random() % static_cast<unsigned>(rgba.width()));
        const int y = static_cast<int>(random() % static_cast<unsigned>(h));
        // Image rows run top down; the window's y grows upward from the bottom row.
        const auto expected =
            orbeReference(u, static_cast<float>(x) + 0.5f, static_cast<float>(h - 1 - y) + 0.5f);
        const uchar* got = rgba.constScanLine(y) + 4 * x;
        const float want[4] = {expected.r, expected.g, expected.b, expected.a};
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            // The reference is clamped and rounded to the byte the framebuffer would hold.
            const int wanted = static_cast<int>(std::lround(std::clamp(want[c], 0.0f, 1.0f) * 255));
            worst = std::max(worst, std::abs(wanted - static_cast<int>(got[c])));
        }
        ++result.sampled;
        result.beyond3 += worst > 3 ? 1 : 0;
        result.worst = std::max(result.worst, worst);
    }
    return result;
}

TEST(OrbeShaderTest, GpuMatchesTheCpuReference) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr) << "no GL 3.3 core context: run under Xvfb with Mesa";
    // A square and a wide size, so the shorter-side scaling is exercised both ways.
    for (const QSize size : {QSize(96, 96), QSize(120, 72)}) {
        for (const ShaderCase& c : shaderCases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " at " << size.width() << "x" << size.height());
            OrbeUniforms u = atRest(size.width(), size.height(), c.claro);
            c.adjust(u);
            const QImage image = motor->render(u, size);
            ASSERT_EQ(image.size(), size);
            const Comparison result = compare(image, u);
            // At most 0.5% of samples, 10 of 2000, may exceed 3/255, and none may exceed 16/255.
            EXPECT_LE(result.beyond3 * 1000, result.sampled * 5)
                << result.beyond3 << " of " << result.sampled << " beyond 3/255";
            EXPECT_LE(result.worst, 16);
            std::cout << c.name << " " << size.width() << "x" << size.height() << ": "
                      << result.beyond3 << "/" << result.sampled << " beyond 3/255, worst "
                      << result.worst << "/255\n";
        }
    }
}

TEST(OrbeShaderTest, RevealZeroLeavesEveryPixelTransparent) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    for (const bool claro : {false, true}) {
        OrbeUniforms u = atRest(120, 72, claro);
        // With reveal 0 alpha is the dither alone, under half a step, so every byte must round to
        // 0 in both appearances.
        slot(u, OrbeU::reveal) = 0;
        const QImage image =
            motor->render(u, QSize(120, 72)).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        bool allClear = true;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            allClear = allClear && std::all_of(row, row + 4 * image.width(),
                                               [](uchar byte) { return byte == 0; });
        }
        EXPECT_TRUE(allClear) << "claro " << claro;
    }
}

TEST(OrbeShaderTest, ABodyThatDoesNotCompileIsLoggedWithTheCompilersLine) {
    testkit::LogCapture log;
    // The fault sits on the body's fourth line; its first ends the last define, so it is line 34.
    const auto built = OrbeMotor::create(
        OrbeShader::fragmentSource("\n\nout vec4 fragColor;\nvoid main() { fragColor = nope; }\n"));
    // A failure comes back as an OrbeNoProgram error, and exactly one error is logged, ending with
    // that error's description.
    ASSERT_FALSE(built.has_value());
    ASSERT_TRUE(built.error().is<OrbeNoProgram>());
    const QStringList errors = log.errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("[Orbe] no compila el shader: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(built.error().description())) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("0:34(")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("nope")) << errors[0].toStdString();
}

} // namespace
} // namespace wyndlark::ui
