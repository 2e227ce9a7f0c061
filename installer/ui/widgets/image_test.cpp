/*
 * Checks how pictures reach a texture holder and how they are drawn from it, without a real
 * graphics device. NotingDevice takes the device's place and records each texture request and each
 * pixel pointer. The tests call the image functions inside a WidgetTestFrame, then compare those
 * records, the holder, or the box covered by a colour in the frame's drawing.
 */
#include "installer/ui/widgets/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "installer/ui/embedded_pictures.h"
#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

// A device whose textures note the pixels they were given.
class NotingDevice final : public IGraphicsDevice {
public:
    // Keeps a reference to its device and writes to it in Update, so the device must outlive the
    // texture. The tests declare the device before the holder, which destroys the holder first.
    class NotingTexture final : public Texture {
    public:
        NotingTexture(NotingDevice& device, uint32_t w, uint32_t h, TextureFormat f)
            : Texture(device, w, h, f), device_(device) {}
        bool Update(const void* pixels) override {
            // Only the address is kept, so a test can tell which image was uploaded but must not
            // read through it later.
            device_.updates.push_back(pixels);
            return true;
        }
        ImTextureID GetHandle() const override {
            // The texture's own address serves as a handle that is never null, which sends
            // DrawImage down its drawing path.
            return const_cast<ImTextureID>(static_cast<const void*>(this));
        }

    private:
        NotingDevice& device_;
    };

    // The arguments of one CreateTexture call, in the order they were passed.
    struct Made {
        uint32_t width;
        uint32_t height;
        TextureFormat format;
        uint32_t mipLevels;
    };
    std::vector<Made> made;
    std::vector<const void*> updates;

    void Clear(const ImVec4&) override {}
    std::unique_ptr<Texture> CreateTexture(uint32_t w, uint32_t h, TextureFormat f,
                                           uint32_t mips) override {
        made.push_back({w, h, f, mips});
        return std::make_unique<NotingTexture>(*this, w, h, f);
    }
    void Present() override {}
};

Image SmallImage(ImageFormat format) {
    Image image;
    image.width = 3;
    image.height = 2;
    image.format = format;
    // Four bytes for each of the 6 pixels, 24 in all, is enough for the widest layout here; the
    // three-byte ones need 18. make_unique sets them to zero.
    image.pixels = std::make_unique<uint8_t[]>(3 * 2 * 4);
    return image;
}

// The row with the cast 7 expects the RGBA that TextureFormatOf falls back to. Device and holder
// are new for each row, so counts from one layout do not reach the next.
TEST(UploadTextureTest, MakesOneTextureInTheImagesLayoutOnlyIntoAnEmptyHolder) {
    const struct {
        ImageFormat image;
        TextureFormat texture;
    } layouts[] = {{ImageFormat::RGB, TextureFormat::RGB},
                   {ImageFormat::RGBA, TextureFormat::RGBA},
                   {ImageFormat::BGR, TextureFormat::BGR},
                   {ImageFormat::BGRA, TextureFormat::BGRA},
                   {static_cast<ImageFormat>(7), TextureFormat::RGBA}};
    testing::WidgetTestFrame frame;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(static_cast<int>(layout.image));
        NotingDevice device;
        std::unique_ptr<Texture> holder;
        const Image image = SmallImage(layout.image);
        const Image other = SmallImage(ImageFormat::RGB);
        frame.Frame([&] {
            UploadTexture(holder, image, device);
            // The holder is full by now, so this call must change nothing; a second texture would
            // raise the count below to 2.
            UploadTexture(holder, other, device);
        });
        ASSERT_EQ(device.made.size(), 1u);
        EXPECT_EQ(device.made[0].width, 3u);
        EXPECT_EQ(device.made[0].height, 2u);
        EXPECT_EQ(device.made[0].format, layout.texture);
        EXPECT_EQ(device.made[0].mipLevels, 1u);
        // Compares addresses: exactly one update, from the first image and not from the other.
        EXPECT_EQ(device.updates, std::vector<const void*>{image.pixels.get()});
    }
}

TEST(LoadPngTextureTest, DecodesTheCompiledInPicturesAndLeavesTheHolderEmptyOnGarbage) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool made;
        uint32_t width;
        uint32_t height;
    } cases[] = {{"product logo", ProductLogoPng(), true, 155, 30},
                 // As large as the failure page shows it, so it is never stretched.
                 {"spaceman", SpacemanPng(), true, 270, 270},
                 {"not a picture", {1, 2, 3, 4}, false, 0, 0}};
    testing::WidgetTestFrame frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotingDevice device;
        std::unique_ptr<Texture> holder;
        // The case is const, so the by-value parameter gets a copy of the bytes and the table
        // keeps its own.
        frame.Frame([&] { LoadPngTexture(c.bytes, holder, device); });
        EXPECT_EQ(holder != nullptr, c.made);
        if (!c.made) continue;
        EXPECT_EQ(holder->GetWidth(), c.width);
        EXPECT_EQ(holder->GetHeight(), c.height);
        EXPECT_EQ(holder->GetFormat(), TextureFormat::RGBA);
    }
}

TEST(DrawImageTest, TakesTheSameSpaceWithOrWithoutATexture) {
    testing::WidgetTestFrame frame;
    NotingDevice device;
    std::unique_ptr<Texture> holder;
    const Image image = SmallImage(ImageFormat::RGBA);
    // The pass without a texture has to come first: the holder lives across both passes, and once
    // filled it would stay filled.
    for (bool withTexture : {false, true}) {
        SCOPED_TRACE(withTexture);
        ImVec2 itemSize;
        ImVec2 after;
        frame.Frame([&] {
            if (withTexture) UploadTexture(holder, image, device);
            // Set after the upload, whose layout item could otherwise shift the place where the
            // picture is drawn.
            ImGui::SetCursorPos(ImVec2(40, 36));
            DrawImage("logo", holder, ImVec2(155, 30));
            itemSize = ImGui::GetItemRectSize();
            after = ImGui::GetCursorPos();
        });
        EXPECT_EQ(itemSize.x, 155.0f);
        EXPECT_EQ(itemSize.y, 30.0f);
        // The top at 36 plus the height of 30, with no spacing added.
        EXPECT_EQ(after.y, 66.0f);
        // The whole texture, untinted, from the cursor.
        const auto quad = frame.BoxOf(0xFFFFFFFF);
        // White is the untinted quad's colour, so it must be missing from the frame while the
        // holder is empty.
        EXPECT_EQ(quad.has_value(), withTexture);
        if (!quad) continue;
        EXPECT_EQ(quad->min.x, 40.0f);
        EXPECT_EQ(quad->min.y, 36.0f);
        // The left edge at 40 plus the width of 155.
        EXPECT_EQ(quad->max.x, 195.0f);
        EXPECT_EQ(quad->max.y, 66.0f);
    }
}

}  // namespace
}  // namespace ovra::zenkard::ui
