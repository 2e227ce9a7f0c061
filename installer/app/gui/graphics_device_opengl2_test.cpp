/*
 * Runs the OpenGL device against a real context on a private X server and checks it by reading
 * state and pixels back from OpenGL. The fixture makes the window first, since the device loads
 * its entry points from that window's context, and releases them in the opposite order. The cases
 * cover the clear colour, mipmap settings, uploads in four pixel layouts and the delayed deletion
 * of textures. The last case needs no fixture, as it only checks how an unknown layout is mapped.
 */
#include "installer/app/gui/graphics_device_opengl2.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "installer/app/gui/texture_opengl2.h"
#include "installer/app/gui/window_glfw.h"
#include "installer/app/test_programs.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard {
namespace {

// The handle carries the OpenGL name itself, widened to pointer size, so it is cast back and never
// dereferenced.
GLuint NameOf(const Texture& texture) {
    return static_cast<GLuint>(reinterpret_cast<intptr_t>(texture.GetHandle()));
}

// Binds the texture only for the query and leaves texture 0 bound, as CreateTexture does.
GLint TextureParameter(const Texture& texture, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, NameOf(texture));
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// The installer's frame on an X server of the test's own.
class OpenGL2DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb_.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
        GUIContextConfiguration configuration;
        configuration.title = "Установка KvetAdmin";
        configuration.width = 800;
        configuration.height = 700;
        window_ = WindowGLFW::Create(configuration, false);
        ASSERT_NE(window_, nullptr);
        device_ = GraphicsDeviceOpenGL2::Create(*window_);
        ASSERT_NE(device_, nullptr);
    }
    // Also runs after a skipped or failed SetUp, when either pointer may still be null; reset
    // accepts that.
    void TearDown() override {
        device_.reset();
        window_.reset();
    }

    // Declaration order matters: display_ reads the server's display name when it is initialised,
    // and the server is destroyed last, after everything that connects to it.
    testing::XvfbServer xvfb_{"1024x768x24"};
    testing::ScopedEnv display_{"DISPLAY", xvfb_.Display()};
    std::unique_ptr<WindowGLFW> window_;
    std::unique_ptr<GraphicsDeviceOpenGL2> device_;
};

TEST_F(OpenGL2DeviceTest, ClearFillsTheFramebufferWithThePremultipliedColour) {
    EXPECT_EQ(window_->GetFramebufferSize(), std::make_pair(800, 700));
    device_->Clear(ImVec4(1.0f, 0.5f, 0.0f, 0.5f));
    std::vector<uint8_t> pixel(4);
    // The pixel farthest from OpenGL's bottom-left origin, the last one inside 800 x 700.
    glReadPixels(799, 699, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // Red is 1.0 * 0.5 * 255 = 127.5 and green 0.5 * 0.5 * 255 = 63.75; the tolerance of 1 allows
    // for either rounding.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 64, 1);
    EXPECT_EQ(pixel[2], 0);
    device_->Present();
}

TEST_F(OpenGL2DeviceTest, MipLevelsChooseFilteringAndGeneration) {
    struct Case {
        uint32_t mipLevels;
        GLint minFilter;
        GLint generate;
        GLint maxLevel;
    };
    // 1000 is OpenGL's initial maximum level, so it shows that the cases 1 and 0 leave that
    // parameter alone.
    for (const Case& c :
         {Case{1, GL_LINEAR, GL_FALSE, 1000}, Case{0, GL_LINEAR_MIPMAP_LINEAR, GL_TRUE, 1000},
          Case{3, GL_LINEAR_MIPMAP_LINEAR, GL_TRUE, 3}}) {
        SCOPED_TRACE(c.mipLevels);
        const auto texture = device_->CreateTexture(16, 8, TextureFormat::RGBA, c.mipLevels);
        EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TextureParameter(*texture, GL_GENERATE_MIPMAP), c.generate);
        EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MAX_LEVEL), c.maxLevel);
        EXPECT_EQ(texture->GetWidth(), 16u);
        EXPECT_EQ(texture->GetHeight(), 8u);
    }
}

TEST_F(OpenGL2DeviceTest, UpdateUploadsEveryLayoutAsRgba) {
    // 3 x 2 pixels: three-byte rows of 9 bytes, not a multiple of four.
    const std::vector<uint8_t> rgb = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                      10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<uint8_t> bgr = rgb;
    // Swaps the first and third byte of each pixel: 1, 2, 3 becomes 3, 2, 1.
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // OpenGL fills in full alpha for layouts without one, so 1, 2, 3 must read back as 1, 2,
        // 3, 255.
        expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    std::vector<uint8_t> bgra = expected;
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);

    struct Case {
        TextureFormat format;
        const std::vector<uint8_t>* pixels;
    };
    for (const Case& c : {Case{TextureFormat::RGB, &rgb}, Case{TextureFormat::BGR, &bgr},
                          Case{TextureFormat::RGBA, &expected}, Case{TextureFormat::BGRA, &bgra}}) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const auto texture = device_->CreateTexture(3, 2, c.format, 1);
        EXPECT_TRUE(texture->Update(c.pixels->data()));
        std::vector<uint8_t> read(expected.size());
        // Rows come back without padding. Three RGBA pixels take 12 bytes a row, so the 2 rows
        // fill exactly the 24 bytes of the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, NameOf(*texture));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(read, expected);
    }
}

TEST_F(OpenGL2DeviceTest, DestroyedTextureIsDeletedOnlyByTheQueuedTask) {
    auto texture = device_->CreateTexture(4, 4, TextureFormat::RGBA, 1);
    const GLuint name = NameOf(*texture);
    ASSERT_NE(name, 0u);
    // A name counts as a texture only once it has been bound, which CreateTexture has done.
    EXPECT_EQ(glIsTexture(name), GL_TRUE);

    texture.reset();
    ASSERT_EQ(device_->GetDeferredTasks().size(), 1u);
    // Destroying the object only queued the deletion; a frame that still draws with the name would
    // find it intact.
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    device_->Present();
    // Stands in for the frame loop, which runs the tasks after Present and empties the list.
    for (auto& task : device_->GetDeferredTasks()) task();
    device_->GetDeferredTasks().clear();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

// The value 7 matches none of the layouts uploaded above, so this pins the fallback for both
// mappings.
TEST(OpenGL2GlPixelFormat, UnknownLayoutIsRgba) {
    EXPECT_EQ(GlPixelFormat(static_cast<TextureFormat>(7)), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(GlUnpackAlignment(static_cast<TextureFormat>(7)), 4);
}

}  // namespace
}  // namespace ovra::zenkard
