// Typed custom forms: a reader or writer of an object tree may offer its own way of reading
// or writing values of a type T (a JSON writer writes a UUID as a plain string, say). The
// serialisers ask for the form before using the generic image of the value:
//
//   #include "base/serialization/object_writer.h"
//   #include "base/serialization/serialization.h"
//   template <class T>
//   void Write(ovra::IObjectWriter& writer, const T& value) {
//       if (auto* base = writer.DoTryGetCustomWriter(ovra::TypeIndex(typeid(T))))
//           return static_cast<ovra::ICustomWriter<T>*>(base)->WriteObject(value);
//       ovra::Serialization<T>::Write(writer, value);
//   }
//
// A reader or writer that offers the form for T derives from ICustomReader<T> or
// ICustomWriter<T> too and answers the lookup for T with that sub-object.
#pragma once

#include "base/text/exception.h"

namespace ovra {

class IFldFormat;

class ICustomReaderBase {
public:
    virtual ~ICustomReaderBase();
    virtual void _VtblAnchor() const;
};

class ICustomWriterBase {
public:
    virtual ~ICustomWriterBase();
    virtual void _VtblAnchor() const;
};

// Reads a value of T from the reader that offered it, in the reader's own form.
template <class T>
class ICustomReader : public ICustomReaderBase {
public:
    virtual void ReadObject(T& value) = 0;
};

// Writes a value of T to the writer that offered it, in the writer's own form.
template <class T>
class ICustomWriter : public ICustomWriterBase {
public:
    virtual void WriteObject(const T& value) = 0;
    // The field format is a hint a writer may use; by default it is ignored.
    virtual void WriteObject(const T& value, const IFldFormat& /*format*/) { WriteObject(value); }
};

}  // namespace ovra
