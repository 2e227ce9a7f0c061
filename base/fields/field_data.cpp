#include "base/fields/field_data.h"

#include "base/fields/field_exceptions.h"

namespace ovra {

std::atomic<uint32_t> detail::currentLongTag{1};

void detail::RetireLongTags() noexcept {
    // 0 marks value objects that are not 64-bit integers: the tag skips it.
    uint32_t tag = currentLongTag.load(std::memory_order_relaxed);
    while (!currentLongTag.compare_exchange_weak(tag, tag + 1 == 0 ? 1 : tag + 1,
                                                 std::memory_order_relaxed)) {
    }
}

bool FieldData::IsEqual(const FieldData& other) const { return state_ == other.state_; }

bool FieldData::IsEqualValue(const FieldData&) const { return true; }

void FieldData::Assign(const FieldData& other) { TakeStateOf(other); }

FieldData::~FieldData() {
    // A volatile store: the compiler may not drop it as a store to an object that ends here,
    // and the zero tag is what tells a destroyed value apart.
    *static_cast<volatile uint32_t*>(&state_) = 0;
}

void FieldData::SetNull() { state_ = (state_ & ~(field_state::kNull | field_state::kNotSet)) | 1u; }

void FieldData::CheckWritable() const {
    if (!IsWritable())
        detail::ThrowError<FieldNotWritableException>(L"Запрещена запись данных в поле!");
}

void FieldData::CheckMayBeSetNull() const {
    if (!MayBeSetNull())
        detail::ThrowError<FieldNotNullableException>(L"Поле нельзя задать NULL-значением!");
}

void FieldData::CheckHasValue() const {
    if (!HasValue())
        detail::ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
}

void FieldData::TakeStateOf(const FieldData& other) {
    CheckWritable();
    if (!other.IsAlive())
        detail::ThrowError<FieldDataInvalidException>(
            L"Данные поля невалидны! Вероятно поле было уничтожено.");
    constexpr uint32_t kOwn = field_state::kNotNullable | field_state::kReadOnly;
    state_ = (state_ & kOwn) | (other.state_ & ~kOwn);
}

bool IsNullText(const StringView& text) { return text == L"null"; }

}  // namespace ovra
