// The control lists of a dialog's section: each list creates the controls of its
// kind, and another section's lists re-apply places and texts to them.

#include <cstdio>

#include "skin/SkinBitmap.h"
#include "skin/SkinDialog.h"
#include "skin/SkinFontManager.h"
#include "skin/SkinImageListManager.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

// Both helpers cut the next token off the front of `rest`, so the order of the calls in a loader
// is the order of the fields in the entry. A field that isn't needed must still be read to reach
// the one after it.
std::wstring Token(std::wstring& rest) { return NextSkinToken(rest); }
int Number(std::wstring& rest) { return SkinDecimal(NextSkinToken(rest)); }

// A leading "group" (any case) marks a group button or an editable combo box.
bool TakeGroupPrefix(std::wstring& text) {
    // Text shorter than five characters is left as it is. "GroupPlay" becomes "Play" and gives
    // true; "Play" stays and gives false.
    if (text.size() < 5 || !SameSkinName(text.substr(0, 5), L"group")) return false;
    text.erase(0, 5);
    return true;
}

std::wstring WithLineBreaks(std::wstring text) {
    // Skin files write a line break as a backslash and an n. Searching on from at + 1 steps past
    // the break just put in.
    for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return text;
}

bool LoadListImage(const std::wstring& name, wnd::CBitmap& bitmap) {
    // Emptied first, so that after a failure the caller holds an empty bitmap and not an earlier
    // image.
    bitmap.Reset();
    HBITMAP copy = ImageListManager().GetBitmap(name);
    if (!copy) return false;
    bitmap.Reset(copy);
    return true;
}

// The mask image is needed only while the region is built from it. With no mask name, or an image
// that can't be loaded, the control's region is not touched.
void ApplyMaskRegion(CBitmapBtn& control, const std::wstring& maskName) {
    if (maskName.empty()) return;
    wnd::CBitmap mask;
    if (!LoadListImage(maskName, mask)) return;
    control.SetRegion(BitmapToRegion(mask, 0x0000FF, 0x101010), TRUE);
}

// LoadButtons passes true for `withShadowFlag` and ApplyLayout passes false, so a new layout
// replaces colours, font, margins and offsets but leaves the button's shadow switch as it was.
void ApplyFontEntry(CBitmapBtn& button, const SkinFontEntry& font, bool withShadowFlag) {
    button.SetTextColors(font.normalColor, font.hoverColor, font.downColor, font.disabledColor, font.shadowColor);
    button.SetFontKey(font.key);
    if (withShadowFlag) button.SetTextShadow(font.shadow);
    button.SetTextFormat(font.format);
    button.SetTextMargins(font.margins);
    button.SetStateTextOffsets(font.hoverOffsets, font.downOffsets);
    button.SetShadowOffset(POINT{font.shadowOffsetX, font.shadowOffsetY});
}

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != 0; }

// Controls store a zero-based index while the keys in the skin file start at 1: index 0 reads key
// "1".
std::wstring Key(int index) { return std::to_wstring(index + 1); }

}  // namespace

// The states are 0 normal, 1 hover, 2 down and 3 disabled; `state` is not checked and must lie in
// that range. A dialog without an image for a state uses its main image, so callers need no
// fallback of their own.
HBITMAP CSkinDialog::StateImage(int state) const {
    HBITMAP images[] = {m_mainImage, m_overImage, m_downImage, m_disabledImage};
    return images[state] ? images[state] : m_mainImage.Get();
}

void CSkinDialog::RegisterToolTip(const wnd::CWnd& control, const std::wstring& text) {
    // The tool covers the control's client area as it is now, so the control must already have
    // been created with its size.
    if (m_toolTip.IsWindow()) m_toolTip.AddTool(control, text, control.GetClientRect(), 1);
}

void CSkinDialog::ReplaceToolTip(const wnd::CWnd& control, const std::wstring& text) {
    if (!m_toolTip.IsWindow()) return;
    // The old tool goes first, so the control doesn't end up with two tips.
    m_toolTip.DelWindowTool(control);
    m_toolTip.AddWindowTool(control, text);
}

// Builds one button per entry of the section's BUTTONS list. The fade setting is the exception: it
// is read once from the section itself and given to all buttons.
void CSkinDialog::LoadButtons(CSkinIniFile& ini) {
    const std::wstring fade = ini.ReadString(m_skinName, L"ButtonAlpha", L"0");
    for (const SkinListEntry& entry : ReadListToFirstGap(ini, m_skinName + L"/BUTTONS")) {
        std::wstring rest = entry.value;
        // Tabs count as blanks. ApplyLayout does the same, so both split an entry alike.
        for (wchar_t& c : rest)
            if (c == L'\t') c = L' ';
        const std::wstring name = UpperSkinText(Token(rest));
        const RECT rect = ParseSkinRect(rest);
        std::wstring tooltip = Token(rest);
        // The group mark is part of the tooltip token and has to come off before translation,
        // which would otherwise get the text with the mark in front.
        const bool group = TakeGroupPrefix(tooltip);
        TranslateCaption(tooltip, nullptr);
        // Added after translation, so the text being translated is just what the skin file holds.
        tooltip += GetToolTipSuffix(name);
        const std::wstring kind = Token(rest);
        const std::wstring mask = UpperSkinText(Token(rest));
        // Declarators in one declaration are evaluated from left to right, so the image list is
        // read before the tooltip list. Merging such reads into the arguments of one call would
        // lose that order.
        const std::wstring imageList = Token(rest), tooltipList = Token(rest);
        std::wstring caption = Token(rest);
        const std::wstring fontName = Token(rest), captionList = Token(rest);

        auto button = std::make_unique<CSkinButton>();
        // An entry whose window can't be created is dropped, and the unique_ptr frees the object.
        if (!button->Create(L"", 0x1001000B, rect, this)) continue;
        button->SetStateImagesFromDialog(rect, StateImage(0), StateImage(1), StateImage(2), StateImage(3));
        // This is the entry's index, not the position in m_buttons. ApplyLayout finds the matching
        // entry by it, so a dropped entry doesn't shift the ones behind it.
        button->m_index = entry.index;
        button->m_skinRect = rect;
        button->m_name = name;
        button->m_imageList = imageList;
        button->m_tooltipList = tooltipList;
        button->m_captionList = captionList;
        button->m_group = group;
        RegisterToolTip(*button, tooltip);
        button->SetFade(SkinDecimal(fade));
        // A kind starting with a capital T gives a check button that starts out checked. The token
        // is not upper-cased, so a small t gives a plain button.
        const BOOL checkStyle = !kind.empty() && kind[0] == L'T';
        button->SetCheckStyle(checkStyle);
        button->SetCheck(checkStyle);
        ApplyMaskRegion(*button, mask);
        if (!caption.empty()) {
            TranslateCaption(caption, nullptr);
            button->SetWindowText(caption);
            button->ShowText(TRUE);
            // The font entry matters only for a button with a caption; if the name isn't found,
            // the button keeps the text settings it was created with.
            if (SkinFontEntry* font = FontManager().FindFont(fontName)) ApplyFontEntry(*button, *font, true);
        }
        // Ownership passes to the dialog here, so `button` must not be used afterwards.
        AddButton(std::move(button));
    }
}

// Builds one label per TEXTINFO entry. ApplyLayout reads the same fields in the same order, so a
// change to the entry's layout has to be made in both.
void CSkinDialog::LoadTexts(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/TEXTINFO")) {
        std::wstring rest = entry.value;
        const std::wstring name = Token(rest), face = Token(rest);
        // The file holds a bold flag and not a weight: nonzero gives 700, zero gives 400.
        const int weight = Number(rest) ? 700 : 400;
        const bool italic = Number(rest) != 0;
        const int size = Number(rest);
        const UINT format = static_cast<UINT>(ParseSkinNumber(Token(rest)));
        const COLORREF colour = ParseSkinColor(rest);
        const RECT rect = ParseSkinRect(rest);
        // Line breaks are put in before translation, here and in ApplyLayout, so both translate
        // the same form of the text.
        std::wstring text = WithLineBreaks(Token(rest));
        TranslateCaption(text, nullptr);
        Token(rest);  // the tooltip, for a later layout
        const std::wstring backgroundList = Token(rest);
        const std::wstring mode = Token(rest);

        auto label = std::make_unique<CSkinLabel>();
        if (!label->Create(text, 0x1000000B, rect, this)) continue;
        SetLabelBackground(*label, backgroundList, rect);
        label->m_index = entry.index;
        label->m_name = name;
        label->m_skinRect = rect;
        // A missing mode means scrolling; a mode of "0" switches it off.
        label->SetScrolling(mode.empty() ? TRUE : SkinDecimal(mode) != 0);
        // One colour for normal, hover, down, disabled and shadow, so the text colour doesn't
        // change with the label's state.
        label->SetTextColors(colour, colour, colour, colour, colour);
        label->SetFontKey(SkinFontKey(weight, false, italic, size, face));
        label->SetTextFormat(format);
        // Last, so the scroll decision measures the label's own font.
        label->SetText(text);
        AddLabel(std::move(label));
    }
}

void CSkinDialog::SetLabelBackground(CSkinLabel& label, const std::wstring& backgroundList, const RECT& rect) {
    // With a list, its first name selects an image and the part of it to show. Without one, the
    // label shows the piece of the dialog's main image that lies under its own rectangle, which is
    // why the rectangle has to be in dialog coordinates. The label doesn't own the bitmap in
    // either case.
    if (!backgroundList.empty()) {
        std::wstring entryName;
        GetEnumText(entryName, backgroundList, 0);
        RECT source = {};
        HBITMAP image = ImageListManager().GetImageRect(entryName, source);
        label.SetBackground(source, image);
    } else {
        label.SetBackground(rect, m_mainImage);
    }
}

void CSkinDialog::LoadTrackbars(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/TRACKBARINFO")) {
        std::wstring rest = entry.value;
        const std::wstring name = UpperSkinText(Token(rest));
        std::wstring thumbNames[4];
        for (auto& thumb : thumbNames) thumb = UpperSkinText(Token(rest));
        const RECT rect = ParseSkinRect(rest);
        const std::wstring orientation = UpperSkinText(Token(rest));
        // Anything but a leading H, including a missing token, makes the slider vertical. The
        // token was upper-cased, so "h" works as well.
        const bool horizontal = !orientation.empty() && orientation[0] == L'H';
        const int position = Number(rest);
        std::wstring tooltip = Token(rest);
        TranslateCaption(tooltip, nullptr);
        const int minimum = Number(rest), maximum = Number(rest);
        const std::wstring trackList = Token(rest);

        auto slider = std::make_unique<CSkinSlider>();
        if (!slider->Create(horizontal ? 0x10000000 : 0x10000002, rect, this)) continue;
        slider->m_skinRect = rect;
        slider->m_index = entry.index;
        // A maximum of 0 leaves the slider's own range in place, and the minimum from the file is
        // then ignored too.
        if (maximum != 0) slider->SetRange(minimum, maximum, FALSE);
        slider->m_name = name;
        RegisterToolTip(*slider, tooltip);
        wnd::CBitmap thumbs[4];
        bool allThumbs = true;
        // The load stands to the left of &&, so all four thumbs are tried even after one has
        // failed.
        for (int i = 0; i < 4; ++i) allThumbs = LoadListImage(thumbNames[i], thumbs[i]) && allThumbs;
        if (!allThumbs) {
            // It exists but reports nowhere; the dialog still owns and frees it.
            slider->m_dialog = this;
            // ApplyLayout walks m_sliders only, so a slider kept here gets no new place or tooltip
            // from another section.
            m_unlistedSliders.push_back(std::move(slider));
            continue;
        }
        slider->SetThumbImages(m_mainImage, rect, thumbs[0], thumbs[1], thumbs[2], thumbs[3]);
        if (!trackList.empty()) {
            wnd::CBitmap track[3];
            for (int i = 0; i < 3; ++i) {
                std::wstring value;
                GetEnumText(value, trackList, i);
                LoadListImage(value, track[i]);
            }
            // Images from the list hold nothing but the track, so the source rectangle starts at
            // 0,0: a slider from 50,30 to 250,50 uses 0,0,200,20. In the other branch the track is
            // part of the dialog's images, and the slider's place in the dialog is the source.
            slider->SetTrackImages(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, track[0], track[1],
                                   track[2]);
        } else {
            slider->SetTrackImages(rect, m_mainImage, StateImage(2), StateImage(1));
        }
        // Set after the range, so the position is applied to the range from the file.
        slider->SetValue(position);
        AddSlider(std::move(slider));
    }
}

void CSkinDialog::LoadProgresses(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/PROGRESSINFO")) {
        std::wstring rest = entry.value;
        const std::wstring name = Token(rest);
        std::wstring tooltip = Token(rest);
        TranslateCaption(tooltip, nullptr);
        const RECT rect = ParseSkinRect(rest);
        const std::wstring orientation = Token(rest), mask = Token(rest), looks = Token(rest);
        const std::wstring report = Token(rest);
        const int clickable = Number(rest);

        auto progress = std::make_unique<CSkinProgress>();
        if (!progress->Create(L"", 0x1000000B, rect, this)) continue;
        // The number works in reverse: 0 makes the bar clickable, any other value does not.
        progress->SetClickable(clickable == 0);
        if (!looks.empty()) {
            RECT parts[4] = {};
            HBITMAP image = nullptr;
            for (int i = 0; i < 4; ++i) {
                std::wstring value;
                GetEnumText(value, looks, i);
                // Each pass overwrites `image`, so the handle found for the fourth look serves all
                // four rectangles. The looks of one entry therefore have to be parts of the same
                // image.
                image = ImageListManager().GetImageRect(value, parts[i]);
            }
            // The second and third looks change places here: the list runs 0, 1, 2, 3 and the call
            // takes 0, 2, 1, 3. The branch below likewise passes the down image (2) before the
            // hover image (1).
            progress->SetStateImages(image, parts[0], parts[2], parts[1], parts[3]);
        } else {
            progress->SetImagesFromDialog(rect, m_mainImage, StateImage(2), StateImage(1));
        }
        progress->m_name = name;
        progress->m_index = entry.index;
        progress->m_skinRect = rect;
        RegisterToolTip(*progress, tooltip);
        progress->SetHorizontal(!orientation.empty() && orientation[0] == L'H');
        // Only a token starting with 0 turns this off; a missing token keeps the control's
        // default.
        if (!report.empty() && report[0] == L'0') progress->SetReportWhileDragging(FALSE);
        ApplyMaskRegion(*progress, mask);
        AddProgress(std::move(progress));
    }
}

void CSkinDialog::LoadEdits(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/EDITS")) {
        std::wstring rest = entry.value;
        const std::wstring name = UpperSkinText(Token(rest));
        const RECT rect = ParseSkinRect(rest);
        const COLORREF colour = ParseSkinColor(rest);
        const std::wstring tooltip = Token(rest);
        DWORD style = 0x10010080;
        // The number token sits between the read-only flag and the two flags for digits and
        // password, so these reads can't be regrouped. Flags 1, 0, 1 give ES_READONLY and
        // ES_PASSWORD. The last number is not a flag: its bits are added to the style as they are.
        if (Number(rest)) style |= ES_READONLY;
        const std::wstring number = Token(rest);
        if (Number(rest)) style |= ES_NUMBER;
        if (Number(rest)) style |= ES_PASSWORD;
        style |= static_cast<DWORD>(Number(rest));

        auto edit = std::make_unique<CSkinEdit>();
        edit->m_name = name;
        edit->m_index = entry.index;
        // An entry without a number counts as 1, not 0.
        edit->m_number = number.empty() ? 1 : SkinDecimal(number);
        if (!edit->Create(style, rect, this)) continue;
        edit->SetBackground(rect, m_mainImage, StateImage(1));
        edit->SetTextColor(colour);
        edit->m_skinRect = rect;
        edit->SetTooltip(tooltip, TRUE);
        edit->SetFont(GetFont(), TRUE);
        AddEdit(std::move(edit));
    }
}

void CSkinDialog::LoadListBoxes(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/LISTBOXS")) {
        std::wstring rest = entry.value;
        // The name is not kept, but it has to be read to reach the rectangle.
        UpperSkinText(Token(rest));
        const RECT rect = ParseSkinRect(rest);
        const COLORREF colour = ParseSkinColor(rest);

        auto list = std::make_unique<CSkinListBox>();
        if (!list->Create(0x10B00003, rect, this)) continue;
        list->SetBackground(rect, m_mainImage, StateImage(1));
        list->SetTextColor(colour);
        list->m_skinRect = rect;
        list->m_index = entry.index;
        for (int i = 0; i < 100; ++i) {
            wchar_t line[40];
            swprintf(line, 40, L"I love this game%d", i);
            list->AddString(line);
        }
        // `list` is empty after the move, so the pointer that AddListBox returns is used from here
        // on.
        CSkinListBox* added = AddListBox(std::move(list));
        added->Invalidate(TRUE);
    }
}

void CSkinDialog::LoadComboBoxes(CSkinIniFile& ini) {
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/COMBOBOXINFO")) {
        std::wstring rest = entry.value;
        const std::wstring name = Token(rest);
        const RECT rect = ParseSkinRect(rest);
        std::wstring tooltip = Token(rest);
        // The group mark makes the combo box editable and also changes the entry's layout: two
        // more fields, the looks and the edit rectangle, then stand between the layered number and
        // the items. In an entry without the mark, such fields would be taken for items.
        const bool editable = TakeGroupPrefix(tooltip);
        TranslateCaption(tooltip, nullptr);
        COLORREF colours[6];
        for (auto& colour : colours) colour = ParseSkinColor(rest);
        const int layered = Number(rest);
        std::wstring looks;
        RECT editRect = {};
        if (editable) {
            looks = Token(rest);
            editRect = ParseSkinRect(rest);
        }

        auto combo = std::make_unique<CSkinComboBox>();
        // Set before Create, so the dialog is already known while the window is being made.
        combo->m_dialog = this;
        if (!combo->Create(0x1000000B | (editable ? 0x10 : 0), rect, this)) continue;
        if (editable) {
            RECT parts[4] = {};
            HBITMAP image = nullptr;
            for (int i = 0; i < 4; ++i) {
                std::wstring value;
                GetEnumText(value, looks, i);
                image = ImageListManager().GetImageRect(value, parts[i]);
            }
            // As with the progress bars, one image handle serves all four parts, but here they are
            // passed in list order.
            combo->SetStateImages(image, parts[0], parts[1], parts[2], parts[3]);
            combo->MoveEdit(editRect.left, editRect.top, editRect.right, editRect.bottom);
        } else {
            combo->SetStateImagesFromDialog(rect, StateImage(0), StateImage(1), StateImage(2), StateImage(3));
        }
        combo->m_index = entry.index;
        combo->m_name = name;
        combo->m_skinRect = rect;
        RegisterToolTip(*combo, tooltip);
        combo->SetColors(colours[0], colours[1], colours[2], colours[3], colours[4], colours[5]);
        combo->SetLayered(layered);
        HFONT font = GetFont();
        LOGFONTW logFont = {};
        // With no dialog font, or one that can't be read, the combo box keeps its own font.
        if (font && ::GetObjectW(font, sizeof logFont, &logFont)) combo->SetFontFromLogFont(logFont);
        combo->SetEditFont(font);
        // The rest of the entry is the item list, and the first empty token ends it: items A, B,
        // empty, C add only A and B.
        for (std::wstring item = Token(rest); !item.empty(); item = Token(rest)) {
            TranslateCaption(item, nullptr);
            combo->AddString(item);
        }
        AddComboBox(std::move(combo));
    }
}

void CSkinDialog::LoadStrings(CSkinIniFile& ini) {
    HFONT dialogFont = GetFont();
    LOGFONTW base = {};
    // Every string's font starts as a copy of `base`, so it has to be filled even when the dialog
    // has no usable font.
    if (!dialogFont || !::GetObjectW(dialogFont, sizeof base, &base))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
    wnd::CClientDC dc(m_hWnd);
    for (const SkinListEntry& entry : ReadListCountBounded(ini, m_skinName + L"/STRINGSINFO")) {
        std::wstring rest = entry.value;
        auto info = std::make_unique<_STRING_INFO>();
        // The untranslated text is kept because ApplyLayout translates it again; translating an
        // already translated text would look up the wrong words.
        info->untranslated = info->text = Token(rest);
        TranslateCaption(info->text, nullptr);
        info->rect = ParseSkinRect(rest);
        const int size = Number(rest);
        const int weight = Number(rest);
        info->format = static_cast<UINT>(Number(rest));
        info->color = ParseSkinColor(rest);
        LOGFONTW logFont = base;
        logFont.lfWeight = weight;
        // Points become pixels: 9 points at 96 dpi give MulDiv(9, 96, 72) = 12, so lfHeight is
        // -12. The minus sign asks for character height without internal leading. A size of 0 or
        // less keeps the height of the base font.
        if (size > 0) logFont.lfHeight = -::MulDiv(size, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        info->font.Reset(::CreateFontIndirectW(&logFont));
        if (m_windowType == 0) {
            // Cuts the piece of the main image under the string; `background` takes over the new
            // bitmap, and stays empty if the copy fails.
            HBITMAP cut = nullptr;
            if (CopyBitmapRect(dc, &cut, m_mainImage, &info->rect)) info->background.Reset(cut);
        }
        // Overwritten by each entry, so the colour of the last string is the one that remains.
        m_otherColor = info->color;
        m_strings.push_back(std::move(info));
    }
}

// Re-applies another section's entries to the controls that exist already. An entry is matched by
// the index the control was created from; a control with no entry there is left as it is, and
// entries without a control create nothing.
void CSkinDialog::ApplyLayout(const std::wstring& section) {
    CSkinIniFile ini(CurrentSkinFile());
    auto read = [&](const wchar_t* suffix, int index) { return ini.ReadString(section + suffix, Key(index)); };

    for (auto& button : m_buttons) {
        std::wstring rest = read(L"/BUTTONS", button->m_index);
        if (rest.empty()) continue;
        for (wchar_t& c : rest)
            if (c == L'\t') c = L' ';
        Token(rest);
        const RECT rect = ParseSkinRect(rest);
        if (!SameRect(rect, button->m_skinRect)) {
            button->m_skinRect = rect;
            // FALSE puts off the repaint; the Invalidate at the end of the pass draws place,
            // caption and font together.
            button->MoveWindow(rect, FALSE);
        }
        std::wstring tooltip = Token(rest);
        TakeGroupPrefix(tooltip);
        TranslateCaption(tooltip, nullptr);
        // Skips the kind, mask, image list and tooltip list, so those stay as LoadButtons set
        // them.
        for (int skip = 0; skip < 4; ++skip) Token(rest);
        std::wstring caption = Token(rest);
        const std::wstring fontName = Token(rest);
        if (!caption.empty()) {
            TranslateCaption(caption, nullptr);
            button->SetWindowText(caption);
            if (SkinFontEntry* font = FontManager().FindFont(fontName)) ApplyFontEntry(*button, *font, false);
        }
        ReplaceToolTip(*button, tooltip);
        button->Invalidate(TRUE);
    }
    for (auto& slider : m_sliders) {
        std::wstring rest = read(L"/TRACKBARINFO", slider->m_index);
        if (rest.empty()) continue;
        // Skips the name and the four thumb names.
        for (int skip = 0; skip < 5; ++skip) Token(rest);
        const RECT rect = ParseSkinRect(rest);
        if (!SameRect(rect, slider->m_skinRect)) {
            slider->MoveWindow(rect, FALSE);
            slider->m_skinRect = rect;
        }
        // The orientation and position are read and dropped, so the slider keeps the value it has
        // now.
        Token(rest);
        Token(rest);
        std::wstring tooltip = Token(rest);
        TranslateCaption(tooltip, nullptr);
        ReplaceToolTip(*slider, tooltip);
        slider->Invalidate(TRUE);
    }
    for (auto& label : m_labels) {
        std::wstring rest = read(L"/TEXTINFO", label->m_index);
        if (rest.empty()) continue;
        Token(rest);
        const std::wstring face = Token(rest);
        const int weight = Number(rest) ? 700 : 400;
        const bool italic = Number(rest) != 0;
        const int size = Number(rest);
        const UINT format = static_cast<UINT>(ParseSkinNumber(Token(rest)));
        // Read only to move on to the rectangle; the label keeps its first colour.
        ParseSkinColor(rest);
        const RECT rect = ParseSkinRect(rest);
        std::wstring text = WithLineBreaks(Token(rest));
        std::wstring tooltip = Token(rest);
        const std::wstring backgroundList = Token(rest);
        if (!SameRect(rect, label->m_skinRect)) {
            label->MoveWindow(rect, FALSE);
            label->m_skinRect = rect;
            // The background may be cut out by the label's rectangle, so it has to follow when the
            // label moves.
            SetLabelBackground(*label, backgroundList, rect);
        }
        TranslateCaption(text, nullptr);
        TranslateCaption(tooltip, nullptr);
        // The font is set before the text here too, as SetText measures with it.
        label->SetFontKey(SkinFontKey(weight, false, italic, size, face));
        label->SetTextFormat(format);
        label->SetText(text);
        ReplaceToolTip(*label, tooltip);
        label->Invalidate(TRUE);
    }
    // These kinds take only a new tooltip, the token after `skip` others.
    auto reapplyToolTip = [&](auto& list, const wchar_t* suffix, int skip, bool groupRule) {
        for (auto& control : list) {
            std::wstring rest = read(suffix, control->m_index);
            if (rest.empty()) continue;
            // `skip` has to match the number of tokens the loader reads before the tooltip.
            for (int i = 0; i < skip; ++i) Token(rest);
            std::wstring tooltip = Token(rest);
            if (groupRule) TakeGroupPrefix(tooltip);
            TranslateCaption(tooltip, nullptr);
            ReplaceToolTip(*control, tooltip);
            control->Invalidate(TRUE);
        }
    };
    reapplyToolTip(m_progresses, L"/PROGRESSINFO", 1, false);
    // The counts take a rectangle as four tokens and a colour as three: name, rectangle and colour
    // make 1 + 4 + 3 = 8, and the combo box's name and rectangle make 1 + 4 = 5.
    reapplyToolTip(m_edits, L"/EDITS", 8, false);
    reapplyToolTip(m_listBoxes, L"/LISTBOXS", 8, false);
    // The group mark is removed from the tip only; whether the combo box is editable was settled
    // when it was created.
    reapplyToolTip(m_comboBoxes, L"/COMBOBOXINFO", 5, true);
    for (auto& text : m_strings) {
        // Starts again from the file's text, so a change of language doesn't build on the last
        // translation.
        text->text = text->untranslated;
        TranslateCaption(text->text, nullptr);
    }
}

}  // namespace nsSkin
