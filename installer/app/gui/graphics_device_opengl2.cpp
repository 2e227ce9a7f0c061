/*
 * Loads the OpenGL entry points, then clears, fills with textures and presents the frames of one
 * window. All calls act on the context current on the calling thread, so Create must succeed
 * before anything else here is used. Each texture keeps a reference to the device, whose task list
 * delays its release.
 */
#include "installer/app/gui/graphics_device_opengl2.h"

#include <GL/glew.h>

#include <cstdio>

#include "installer/app/gui/texture_opengl2.h"

namespace ovra::zenkard {

std::unique_ptr<GraphicsDeviceOpenGL2> GraphicsDeviceOpenGL2::Create(WindowGLFW& window) {
    const GLenum status = glewInit();
    if (status != GLEW_OK) {
        std::fprintf(stderr, "Error: %s\n", glewGetErrorString(status));
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<GraphicsDeviceOpenGL2>(new GraphicsDeviceOpenGL2(window));
}

void GraphicsDeviceOpenGL2::Clear(const ImVec4& color) {
    const auto [width, height] = window_->GetFramebufferSize();
    // glClear ignores the viewport; it is set here for the drawing that follows, from the size the
    // framebuffer has now.
    glViewport(0, 0, width, height);
    glClearColor(color.x * color.w, color.y * color.w, color.z * color.w, color.w);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::unique_ptr<Texture> GraphicsDeviceOpenGL2::CreateTexture(uint32_t width, uint32_t height,
                                                              TextureFormat format,
                                                              uint32_t mipLevels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (mipLevels == 1) {
        // OpenGL's default minifying filter expects mipmaps and would leave a one-level texture
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Set before any pixels arrive, because OpenGL rebuilds the chain whenever level 0
        // changes.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        if (mipLevels != 0) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(mipLevels));
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Null pixels only reserve storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GlPixelFormat(format), GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return std::make_unique<TextureOpenGL2>(*this, width, height, format, name);
}

void GraphicsDeviceOpenGL2::Present() {
    glFinish();
    window_->SwapBuffers();
}

}  // namespace ovra::zenkard
