#pragma once
// The columns of the file list's details style, in display order.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace Kvfilelistview {

enum TKVFileInfoField : qint32 {
    qfifName = 0,
    qfifExt = 1,
    qfifLocation = 2,
    qfifSize = 3,
    qfifModified = 4,
    qfifAttr = 5,
    qfifDesc = 6,
    qfifCustom = 7,
};

struct TKVFileListField
{
    TKVFileInfoField Field = qfifName;
    qint32 Width = 0;       // set by the layout; 0 takes no room
    qint32 MaxWidth = -1;   // widest measured content; -1 not measured yet
    qint32 FixedWidth = -1; // -1 sized to its content
    bool Visible = true;
    bool Shown = true;
    QString Key; // language key suffix of the title
};

// Key and English title of the built-in columns; empty for custom ones.
QString KVFieldKey(TKVFileInfoField Field);
QString KVFieldDefaultTitle(TKVFileInfoField Field);

class TKVFileListFields
{
public:
    TKVFileListFields() = default;
    TKVFileListFields(const TKVFileListFields &) = delete;
    TKVFileListFields &operator=(const TKVFileListFields &) = delete;

    void Clear() { FItems.clear(); }
    int GetCount() const { return int(FItems.size()); }
    // Throw std::out_of_range for an index outside the list.
    TKVFileListField *GetItems(int Index) const;
    TKVFileListField *operator[](int Index) const { return GetItems(Index); }
    TKVFileListField *GetItem(TKVFileInfoField Field) const;
    int GetItemIndex(TKVFileInfoField Field) const;
    void SetItems(int Index, const TKVFileListField &Value);
    // Appended with every number 0, every flag false and an empty key, for the caller to fill.
    TKVFileListField *Add();
    void Delete(int Index);

    // The seven built-in columns with their defaults; Location starts hidden.
    void Reset();

private:
    std::vector<std::unique_ptr<TKVFileListField>> FItems;
};

} // namespace Kvfilelistview
