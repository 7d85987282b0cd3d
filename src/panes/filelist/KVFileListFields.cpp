/*
 * Maps the built-in column ids to their language keys and English titles, and keeps the owned,
 * ordered column records behind TKVFileListFields. Lookup by position throws std::out_of_range;
 * lookup by id scans in order and returns the first match, or nullptr and -1 when none matches.
 * Reset rebuilds the built-ins in enum order.
 */
#include "panes/filelist/KVFileListFields.h"

#include <stdexcept>

namespace Kvfilelistview {

namespace {
struct TFieldName
{
    const char *Key;
    const char *Title;
};
// Indexed by the enum value itself, so the rows must follow TKVFileInfoField from qfifName (0) to
// qfifDesc (6).
constexpr TFieldName FieldNames[] = {
    {"NAME", "Name"},
    {"EXT", "Ext"},
    {"LOCATION", "Location"},
    {"SIZE", "Size"},
    {"DATEMODIFIED", "Date modified"},
    {"ATTR", "Attr"},
    {"DESC", "Description"},
};
bool IsBuiltIn(TKVFileInfoField Field)
{
    // qfifCustom and every id above it fall outside this range and get empty keys and titles.
    return Field >= qfifName && Field <= qfifDesc;
}
} // namespace

QString KVFieldKey(TKVFileInfoField Field)
{
    return IsBuiltIn(Field) ? QString::fromLatin1(FieldNames[Field].Key) : QString();
}

QString KVFieldDefaultTitle(TKVFileInfoField Field)
{
    return IsBuiltIn(Field) ? QString::fromLatin1(FieldNames[Field].Title) : QString();
}

TKVFileListField *TKVFileListFields::GetItems(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        throw std::out_of_range("TKVFileListFields: column index out of range");
    // The records live behind unique_ptr, so a returned pointer stays valid when Add makes the
    // vector grow, but not after Delete, Clear or Reset.
    return FItems[size_t(Index)].get();
}

TKVFileListField *TKVFileListFields::GetItem(TKVFileInfoField Field) const
{
    const int i = GetItemIndex(Field);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

int TKVFileListFields::GetItemIndex(TKVFileInfoField Field) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        // A linear scan: with duplicate ids only the first is found.
        if (FItems[i]->Field == Field) return int(i);
    }
    return -1;
}

// Overwrites the whole record, Field and Key included, after the same range check.
void TKVFileListFields::SetItems(int Index, const TKVFileListField &Value)
{
    *GetItems(Index) = Value;
}

TKVFileListField *TKVFileListFields::Add()
{
    auto field = std::make_unique<TKVFileListField>();
    // Add replaces the struct's -1 and true defaults with 0 and false, so the caller must set
    // Field, flags and widths.
    field->MaxWidth = 0;
    field->FixedWidth = 0;
    field->Visible = false;
    field->Shown = false;
    FItems.push_back(std::move(field));
    return FItems.back().get();
}

void TKVFileListFields::Delete(int Index)
{
    // Called only for its range check, so a bad index throws before erase is reached.
    GetItems(Index);
    FItems.erase(FItems.begin() + Index);
}

void TKVFileListFields::Reset()
{
    Clear();
    for (int i = qfifName; i <= qfifDesc; ++i) {
        auto field = std::make_unique<TKVFileListField>();
        // The other members keep the struct's defaults: width 0, MaxWidth and FixedWidth -1,
        // Visible and Shown true.
        field->Field = TKVFileInfoField(i);
        field->Key = KVFieldKey(field->Field);
        FItems.push_back(std::move(field));
    }
    // GetItem cannot return nullptr here: the loop above has just added Location.
    GetItem(qfifLocation)->Visible = false;
}

} // namespace Kvfilelistview
