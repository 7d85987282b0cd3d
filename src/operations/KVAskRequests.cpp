/*
 * Builds the requests file operations pass to Ask for a name conflict or a rename, and reduces a
 * file-exists answer to one button bit plus eaApplyToAll, else eaCancel.
 */
#include "operations/KVAskRequests.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "operations/KVOperationTypes.h"

namespace Korvabine {

TKVAskRequest KVFileExistsRequest(const QString &Source, const QString &Target)
{
    TKVAskRequest request;
    request.Kind = TKVAskKind::FileExists;
    request.Source = Source;
    request.Target = Target;
    return request;
}

int KVExistsAnswerBits(const TKVAskAnswer &Answer)
{
    int bits = Answer.Code;
    if (Answer.ApplyToAll) bits |= eaApplyToAll;
    const int button = bits & eaButtonMask;
    // Exactly one button bit must be set: x & (x-1) clears the lowest bit, so 0b0110 leaves 0b0100
    // and becomes eaCancel; no bit set (dialog closed) does too.
    if (button == 0 || (button & (button - 1)) != 0 || button == eaCancel) return eaCancel;
    return bits;
}

TKVAskRequest KVRenameAndCopyRequest(const QString &Target, const QString &Name)
{
    TKVAskRequest request;
    request.Kind = TKVAskKind::Rename;
    request.Caption = KVLoadStr(QStringLiteral("TITLE_RENAME_AND_COPY"), QStringLiteral("Rename and Copy"));
    request.Text = KVFormat(KVLoadStr(QStringLiteral("MSG_RENAME_AND_COPY"),
                                      QStringLiteral("Type a new name.\nThis file will be copied with a new "
                                                     "name.\nOriginal filename:%s")),
                            KVEscapeLabelText(Name));
    request.Source = Target;
    // The raw Name stays here; Text holds only its escaped form.
    request.Data.insert(QStringLiteral("name"), Name);
    return request;
}

} // namespace Korvabine
