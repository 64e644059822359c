#pragma once
// A property bag kept in a human-readable JSON text file, for hosts that save a control's
// settings beside their own files.
//
// File layout (UTF-8, indented JSON):
//   {
//     "format": "Tamsel property bag",
//     "version": 1,
//     "properties": {
//       "BackColor":     { "int32": 16777215 },
//       "Font":          { "font": { "family": "DejaVu Sans", "pointSize": 9.75, "weight": 700,
//                                    "italic": false, "underline": false, "strikeOut": false } },
//       "GridLineWidth": { "int16": 2 },
//       "RightToLeft":   { "bool": true },
//       "Tag":           { "string": "orders" }
//     }
//   }
// Each value is an object with one member naming its kind: "bool", "int16", "int32",
// "uint32", "int64", "double", "string" or "font", so a value reads back with the width it
// was written with. Keys appear in alphabetical order.

#include "core/MemoryPropertyBag.h"

namespace tamsel {

class FilePropertyBag : public MemoryPropertyBag {
public:
    explicit FilePropertyBag(QString path);

    const QString& Path() const { return path_; }

    // Replaces the bag's contents with the file's. Returns false, leaving the bag empty, when
    // the file does not exist (no saved settings); throws PlatformError when it cannot be read
    // or is not a property bag file, naming the file and, for a bad value, the key.
    bool Load();

    // Writes the bag to the file: the text is written completely to a new file that then
    // replaces the old one, so a failed save leaves the previous file intact. Throws
    // PlatformError naming the file (or the key whose value has a kind the file cannot hold).
    void Save() const;

    // The file text for the bag's current contents (what Save writes).
    QByteArray ToText() const;
    // Replaces the contents from a file text; source names the text in error messages.
    void FromText(const QByteArray& text, const QString& source);

private:
    QString path_;
};

} // namespace tamsel
