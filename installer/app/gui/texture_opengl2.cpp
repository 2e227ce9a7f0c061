/*
 * Uploads pixels into an OpenGL texture whose storage already exists, and queues the texture's
 * deletion on its device.
 */
#include "installer/app/gui/texture_opengl2.h"

#include <GL/glew.h>

#include <cstdint>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard {

uint32_t GlPixelFormat(TextureFormat format) {
    switch (format) {
        case TextureFormat::BGRA:
            return GL_BGRA;
        case TextureFormat::RGB:
            return GL_RGB;
        case TextureFormat::BGR:
            return GL_BGR;
        default:
            return GL_RGBA;
    }
}

int32_t GlUnpackAlignment(TextureFormat format) {
    // Three-byte pixels make rows of any length; the default of 4 would skew them.
    return format == TextureFormat::RGB || format == TextureFormat::BGR ? 1 : 4;
}

TextureOpenGL2::TextureOpenGL2(IGraphicsDevice& device, uint32_t width, uint32_t height,
                               TextureFormat format, uint32_t name)
    : Texture(device, width, height, format), name_(name) {
    ZK_LOG_DEBUG(L"New texture created: (%1%x%2%)", width, height);
}

TextureOpenGL2::~TextureOpenGL2() {
    const GLuint name = name_;
    // The task can run after this object is gone, so it captures the name by value and not this.
    GetDevice().GetDeferredTasks().push_back([name] { glDeleteTextures(1, &name); });
}

bool TextureOpenGL2::Update(const void* pixels) {
    // Set before each upload, as the alignment is context-wide state that other uploads may have
    // changed. An RGB row 3 pixels wide has 9 bytes; an alignment of 4 would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, GlUnpackAlignment(GetFormat()));
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(GetWidth()),
                    static_cast<GLsizei>(GetHeight()), GlPixelFormat(GetFormat()), GL_UNSIGNED_BYTE,
                    pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

ImTextureID TextureOpenGL2::GetHandle() const {
    // The id is the name itself widened to pointer size, not an address to follow.
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name_));
}

}  // namespace ovra::zenkard
