#!/usr/bin/python3
"""Writes the program's default skin into skins/default: skin.ini and every image it
names, the fixed pictures the pages load from "Skins\\Default\\" and the English
language file. Run it again after a change; the output is committed.

One table below describes every window: its size, its buttons, labels, edits,
combo boxes, progress bars, background texts and embedded views. The description
file and the images are both made from it, so a control and its looks always agree.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "default")

# ---- colours (one dark theme; the results trees are drawn on 28,32,35)
BG = (37, 41, 47)
TITLE = (25, 28, 32)
PANEL = (28, 32, 35)
LINE = (64, 70, 79)
TEXT = (222, 225, 230)
DIM = (150, 156, 164)
ACCENT = (46, 125, 210)
ACCENT_H = (72, 150, 232)
ACCENT_D = (30, 95, 168)
BTN = (62, 68, 77)
BTN_H = (82, 89, 100)
BTN_D = (47, 52, 59)
BTN_X = (48, 52, 58)
TEXT_X = (112, 117, 124)
EDIT = (20, 23, 26)
GREEN = (0, 255, 0)
RED = (255, 0, 0)

FACE = "Tahoma"
# DrawText formats
DT_CENTER_LINE = 0x25        # centre, vertical centre, single line
DT_LEFT_LINE = 0x24          # left, vertical centre, single line
DT_LEFT_LINE_ELLIPSIS = 0x8024
DT_WRAP = 0x10               # word break


def rgb(c):
    return "%d,%d,%d" % c


def dots(c):
    return "%d.%d.%d" % c


def esc(text):
    """A text inside a skin value: commas are escaped."""
    return text.replace(",", "\\,")


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype("/usr/share/fonts/truetype/dejavu/" + name, size)


# ---- window descriptions

class Win:
    def __init__(self, name, w, h, popup=False, title=None, close=None, mask=False):
        self.name, self.w, self.h = name, w, h
        self.popup, self.title, self.close, self.mask = popup, title, close, mask
        self.buttons, self.labels, self.edits, self.combos = [], [], [], []
        self.progresses, self.strings, self.views, self.panels = [], [], [], []
        self.extra = []  # extra key lines of the dialog section
        if title is not None:
            self.strings.append((title, 16, 0, w - 120, 36, 11, 700, DT_LEFT_LINE, TEXT))
        if close:
            self.button(close, w - 36, 6, 28, 24, "Close", style="glyph-close")

    def button(self, name, x, y, w, h, tip, caption="", style="normal", font="Button", tips=None):
        self.buttons.append(dict(name=name, x=x, y=y, w=w, h=h, tip=tip, caption=caption, style=style,
                                 font=font, tips=tips))

    def check(self, name, x, y, w, caption, tip, radio=False):
        self.button(name, x, y, w, 22, tip, caption, style="radio" if radio else "check", font="Check")

    def label(self, name, x, y, w, h, text="", size=9, bold=False, colour=TEXT, fmt=DT_LEFT_LINE_ELLIPSIS):
        self.labels.append(dict(name=name, x=x, y=y, w=w, h=h, text=text, size=size, bold=bold, colour=colour,
                                fmt=fmt))

    def text(self, text, x, y, w, h, size=9, weight=400, fmt=DT_LEFT_LINE, colour=TEXT):
        self.strings.append((text, x, y, w, h, size, weight, fmt, colour))

    def edit(self, name, x, y, w, h, tip):
        self.edits.append(dict(name=name, x=x, y=y, w=w, h=h, tip=tip))

    def combo(self, name, x, y, w, h, tip, items):
        self.combos.append(dict(name=name, x=x, y=y, w=w, h=h, tip=tip, items=items))

    def progress(self, name, x, y, w, h, tip=""):
        self.progresses.append(dict(name=name, x=x, y=y, w=w, h=h, tip=tip))

    def view(self, name, x, y, w, h, param=""):
        self.views.append((name, x, y, w, h, param))

    def panel(self, x, y, w, h):
        self.panels.append((x, y, w, h))


def list_layout(widths, attributes, header=True):
    """The layout text of a report list: header format and images, colours, widths, attributes."""
    images = ["header-left.bmp", "header-right.bmp", "header-back.bmp"] if header else ["", "", ""]
    tokens = [str(DT_LEFT_LINE)] + images + [rgb(TEXT), rgb(PANEL), rgb((33, 37, 41)), rgb(TEXT)]
    tokens += [str(w) for w in widths] + attributes
    return ",".join(tokens)


LIST_COLOURS = ["HighLightClr:" + dots(ACCENT_D), "HighLightTxtClr:" + dots((255, 255, 255)),
                "GrpTextClr:" + dots((120, 180, 240)), "HoverClr:" + dots((48, 54, 62)),
                "GrpLineClr:" + dots(LINE), "HighLightBrdClr:" + dots(ACCENT)]

PAGE_W, PAGE_H = 720, 464
PAGE_X, PAGE_Y = 20, 56


def job_page(name, header, prefix, bar, cancel, pause, start, desc=None, count=None, size=(PAGE_W, PAGE_H),
             popup=False, title=None):
    w, h = size
    win = Win(name, w, h, popup=popup, title=title)
    top = 48 if popup else 60
    if not popup:
        win.text(header, 20, 12, 680, 32, 14, 700)
    left, width = (16, w - 32) if popup else (20, 680)
    y = top
    if desc:
        win.label(desc, left, y, width, 20)
        y += 26
    if prefix in ("Scaning", "CreateImage", "Recovery"):
        win.label("Text%sV" % ("RecoveryFileName" if prefix == "Recovery" else prefix + "Name"), left, y, width, 20)
        y += 26
    if count:
        win.label(count, left, y, width, 20)
        y += 26
    y += 8
    win.progress(bar, left, y, width, 16)
    y += 26
    win.label("Text%sProgressV" % prefix, left, y, 200, 20, size=10, bold=True)
    y += 30
    half = width // 2 - 10
    win.label("Text%sCostTimeV" % prefix, left, y, half, 20, colour=DIM)
    win.label("Text%sRemainTimeV" % prefix, left + half + 20, y, half, 20, colour=DIM)
    by = h - 44 if not popup else h - 44
    bw = 110 if not popup else 104
    win.button(pause, w - 20 - 2 * bw - 8, by, bw, 30, "Pause the job", "Pause")
    win.button(start, w - 20 - 2 * bw - 8, by, bw, 30, "Go on with the job", "Resume")
    win.button(cancel, w - 20 - bw, by, bw, 30, "Stop the job", "Cancel")
    return win


def build_windows():
    wins = []

    # -- main window
    m = Win("MainDlg", 760, 540, mask=True)
    m.strings.append(("<%APPNAME%>", 20, 0, 400, 44, 13, 700, DT_LEFT_LINE, TEXT))
    m.button("BtnStdMode", 460, 9, 128, 26, "Switch to the simple mode", "Standard mode")
    m.button("BtnSimpleMode", 460, 9, 128, 26, "Switch to the standard mode", "Simple mode")
    m.button("BtnSetting", 600, 9, 32, 26, "Settings", style="glyph-setting")
    m.button("BtnMore", 636, 9, 32, 26, "Help and more", style="glyph-more")
    m.button("BtnMinimize", 672, 9, 32, 26, "Minimize", style="glyph-min")
    m.button("BtnPoweroff", 708, 9, 32, 26, "Back to the start or quit", style="glyph-close")
    for page in ("SimpleScanDialog", "ScanTypeDialog", "FileTypeDialog", "DriveDialog", "CreateImageDialog",
                 "ScaningDialog", "LoadingDialog"):
        m.view(page, PAGE_X, PAGE_Y, PAGE_W, PAGE_H)
    m.view("SettingDlg", 0, 0, 0, 0)
    m.view("ResultsDialog", 0, 0, 0, 0)
    wins.append(m)

    # -- start pages and their tile lists
    st = Win("ScanTypeDialog", PAGE_W, PAGE_H)
    st.text("How were the files lost?", 20, 12, 680, 32, 14, 700)
    st.text("Choose a kind of recovery. Every kind first lets you choose file types and a drive.", 20, 44, 680,
            20, 9, 400, DT_LEFT_LINE, DIM)
    tiles_std = ("2,0,0,335,170,10,10,20,35,116,131,"
                 "11,0,700,%s,%s,132,28,330,64,"
                 "9,0,400,%s,%s,140,72,325,160,tile-std.png") % (rgb(TEXT), rgb((255, 255, 255)), rgb(DIM), rgb(TEXT))
    st.view("StdScanTypeList", 20, 84, 680, 350, tiles_std)
    wins.append(st)
    lst = Win("StdScanTypeList", 680, 350)
    lst.tile_list = True
    wins.append(lst)

    ss = Win("SimpleScanDialog", PAGE_W, PAGE_H)
    ss.text("What would you like to get back?", 20, 12, 680, 32, 14, 700)
    ss.text("Choose a kind of files; the next step asks where they were.", 20, 44, 680, 20, 9, 400, DT_LEFT_LINE,
            DIM)
    tiles_simple = ("3,0,0,220,170,10,10,60,12,160,112,"
                    "11,0,700,%s,%s,12,116,208,138,"
                    "8,0,400,%s,%s,12,140,208,168,tile-simple.png") % (rgb(TEXT), rgb((255, 255, 255)), rgb(DIM),
                                                                       rgb(TEXT))
    ss.view("SimpleScanList", 20, 84, 680, 350, tiles_simple)
    wins.append(ss)
    lss = Win("SimpleScanList", 680, 350)
    lss.tile_list = True
    wins.append(lss)

    # -- file types
    ft = Win("FileTypeDialog", PAGE_W, PAGE_H)
    ft.text("Which kinds of files?", 20, 12, 680, 32, 14, 700)
    ft.text("Find:", 20, 52, 44, 24, 9, 400, DT_LEFT_LINE, DIM)
    ft.edit("EditSearchType", 64, 52, 150, 24, "Type an extension or a class to find it")
    ft.button("BtnAddFileType", 226, 50, 110, 28, "Add an extension to the selected class", "Add type")
    ft.button("BtnRemoveFileType", 342, 50, 120, 28, "Remove the selected extension", "Remove type")
    ft.check("BtnScanAll", 560, 53, 140, "All types", "Check or uncheck every type")
    type_layout = list_layout([260, 400], ["CheckBox", "CheckBoxImage:check13.bmp", "TreeBtn:expander.bmp"] + LIST_COLOURS)
    ft.view("FileTypeTree", 20, 88, 680, 316, type_layout)
    ft.view("FileTypeList", 20, 88, 680, 316, type_layout)
    ft.view("AddTypesDialog", 0, 0, 0, 0)
    ft.button("BtnFileTypeBack", 20, 420, 110, 30, "Back", "Back")
    ft.button("BtnFileTypeNext", 590, 420, 110, 30, "Choose the drive next", "Next", style="primary")
    ft.button("BtnFileTypeScan", 590, 420, 110, 30, "Start the scan", "Scan", style="primary")
    wins.append(ft)

    at = Win("AddTypesDialog", 360, 172, popup=True, title="Add a file type", close="BtnAddTypesClose", mask=True)
    at.text("Extension (for example .xyz):", 16, 46, 328, 20, 9, 400, DT_LEFT_LINE, DIM)
    at.edit("EditTypes", 16, 70, 328, 24, "The extension to add, with its dot")
    at.button("BtnAddTypesOk", 128, 126, 104, 30, "Add the extension", "Add", style="primary")
    at.button("BtnAddTypesCancel", 240, 126, 104, 30, "Cancel", "Cancel")
    wins.append(at)

    # -- drive page (its tree is its own control at 28,60 to 628,310)
    dr = Win("DriveDialog", PAGE_W, PAGE_H)
    dr.text("Where were the files?", 20, 12, 680, 32, 14, 700)
    dr.panel(27, 59, 602, 252)
    dr.button("BtnAddMirror", 28, 322, 140, 28, "Add a disk image file to the list", "Add image file")
    dr.button("BtnAddRAID", 176, 322, 130, 28, "Assemble a disk set", "Add disk set")
    dr.button("BtnCreateImage", 314, 322, 150, 28, "Copy the selected disk or volume into an image file",
              "Copy to image")
    dr.button("BtnDriveBack", 20, 420, 110, 30, "Back", "Back")
    dr.button("BtnDriveNext", 474, 420, 110, 30, "Choose the file types next", "Next")
    dr.button("BtnDriveScan", 590, 420, 110, 30, "Scan the selected drive", "Scan", style="primary")
    dr.view("AddRAIDDialog", 0, 0, 0, 0)
    wins.append(dr)

    rd = Win("AddRAIDDialog", 520, 364, popup=True, title="Assemble a disk set", close="BtnRAIDClose", mask=True)
    rd.view("RAIDDList", 16, 46, 488, 222, list_layout([300, 150], ["Sort"]))
    rd.view("DiskListDialog", 0, 0, 0, 0)
    rd.button("BtnAddDisk", 16, 278, 110, 28, "Add disks of this computer", "Add disk")
    rd.button("BtnRAIDAddMirror", 132, 278, 130, 28, "Add disk image files", "Add image file")
    rd.button("BtnRAIDRemove", 268, 278, 100, 28, "Remove the selected members", "Remove")
    rd.button("BtnRAIDApply", 288, 322, 104, 30, "Assemble the set", "Apply", style="primary")
    rd.button("BtnRAIDCancel", 400, 322, 104, 30, "Cancel", "Cancel")
    wins.append(rd)

    dl = Win("DiskListDialog", 420, 324, popup=True, title="Choose disks", close="BtnDiskListClose", mask=True)
    dl.view("DiskList", 16, 46, 388, 222, list_layout([240, 120], ["CheckBox", "CheckBoxImage:check13.bmp"]))
    dl.button("BtnDiskListAddDisk", 192, 280, 104, 30, "Add the checked disks", "Add", style="primary")
    dl.button("BtnDiskListCancel", 300, 280, 104, 30, "Cancel", "Cancel")
    wins.append(dl)

    # -- job pages
    wins.append(job_page("CreateImageDialog", "Copying into an image file", "CreateImage", "CreateImageProgress",
                         "BtnCreateImageCancel", "BtnCreateImagePause", "BtnCreateImageStart"))
    wins.append(job_page("ScaningDialog", "Scanning", "Scaning", "ScanProgress", "BtnScaningCancel",
                         "BtnScaningPause", "BtnScaningStart", count="TextFileCountV"))
    wins.append(job_page("LoadingDialog", "Loading a saved scan", "Loading", "LoadingProgress", "BtnLoadingCancel",
                         "BtnLoadingPause", "BtnLoadingStart", desc="LabLoadingDesc"))
    sv = job_page("SavingDialog", "", "Saving", "SavingProgress", "BtnSavingCancel", "BtnSavingPause",
                  "BtnSavingStart", desc="LabSaveingDesc", size=(480, 250), popup=True, title="Saving the scan")
    sv.mask = True
    wins.append(sv)
    rc = job_page("RecoveryDialog", "", "Recovery", "RecoveryProgres", "BtnRecoveryCancel", "BtnRecoveryPause",
                  "BtnRecoveryStart", count="TextRecoveryFileCountV", size=(480, 276), popup=True,
                  title="Recovering files")
    rc.mask = True
    wins.append(rc)

    # -- settings
    se = Win("SettingDlg", 480, 404, popup=True, title="Settings", close="BtnSettingClose", mask=True)
    se.text("Scan", 16, 44, 440, 22, 10, 700)
    se.check("BtnScanAllFile", 24, 68, 200, "All files", "Look at every file of a volume", radio=True)
    se.check("BtnScanDeleteFile", 24, 94, 200, "Deleted files only", "Look only at deleted files", radio=True)
    se.text("File systems", 16, 128, 440, 22, 10, 700)
    for i, (fs, label) in enumerate((("FAT12", "FAT12"), ("FAT16", "FAT16"), ("FAT32", "FAT32"),
                                     ("exFAT", "exFAT"), ("NTFS", "NTFS"), ("HFSPLUS", "HFS+"),
                                     ("EXTX", "ext2/3/4"), ("ISO9660", "ISO 9660"))):
        se.check("Btn" + fs, 24 + 220 * (i // 4), 152 + 26 * (i % 4), 200, label,
                 "Recognise %s volumes in a deep scan" % label)
    se.text("Language", 16, 262, 440, 22, 10, 700)
    se.combo("CBLanguage", 24, 288, 220, 24, "The language of the program", [])
    se.button("BtnSettingOK", 256, 356, 104, 30, "Keep the settings", "OK", style="primary")
    se.button("BtnSettingCancel", 368, 356, 104, 30, "Cancel", "Cancel")
    wins.append(se)

    # -- results browser
    rs = Win("ResultsDialog", 960, 640)
    # The browser can be maximised: its background reaches beyond its first size.
    rs.canvas = (1920, 1200)
    rs.strings.append(("<%APPNAME%>", 16, 0, 500, 40, 11, 700, DT_LEFT_LINE, TEXT))
    rs.button("BtnResultsMinimize", 856, 8, 28, 24, "Minimize", style="glyph-min")
    rs.button("BtnResultsMaximize", 888, 8, 28, 24, "Maximize or restore", style="glyph-max-frame")
    rs.button("BtnResultsClose", 920, 8, 28, 24, "Quit the program", style="glyph-close")
    for i, (name, caption, tip) in enumerate((("BtnPath", "Folders", "Files by folder"),
                                              ("BtnType", "Types", "Files by type"),
                                              ("BtnDelete", "Deleted", "Deleted files"))):
        rs.button(name, 12 + 82 * i, 48, 78, 28, tip, caption, style="normal-frame")
    for name, x, w, caption, tip in (("BtnList", 270, 64, "List", "The file list"),
                                     ("BtnPreview", 338, 78, "Preview", "The list with a picture preview"),
                                     ("BtnPreviewMenu", 420, 64, "Hex", "The list with the bytes of a file"),
                                     ("BtnThumbnails", 488, 100, "Thumbnails", "Pictures in a grid")):
        rs.button(name, x, 48, w, 28, tip, caption, style="normal-frame")
    # The search edit (the browser's own, at 641,51) moves with the window's right edge:
    # it is drawn in its own colours, not on a panel of the background.
    rs.button("BtnFilter", 816, 48, 64, 28, "Show only files whose name holds the text", "Find")
    rs.button("BtnUnFilter", 816, 48, 64, 28, "Show every file again", "All")
    rs.button("BtnSearchOption", 884, 48, 64, 28, "Filter by name, size and date", "Filter")
    rs.button("BtnCheckState", 258, 541, 18, 22, "Check or uncheck every file of the page", style="check")
    rs.label("TextCheckState", 276, 540, 120, 24, "Check all")
    rs.label("TextResultsSize", 404, 540, 190, 24, colour=DIM)
    rs.button("BtnGoFirst", 600, 540, 36, 24, "First page", "<<")
    rs.button("BtnGoBack", 640, 540, 36, 24, "Previous page", "<")
    rs.label("TextResultsCount", 680, 540, 152, 24, fmt=DT_CENTER_LINE)
    rs.button("BtnGoNext", 836, 540, 36, 24, "Next page", ">")
    rs.button("BtnGoLast", 876, 540, 36, 24, "Last page", ">>")
    rs.label("TextRefreshResultsTip", 258, 356, 690, 24, "Building the file lists, please wait ...",
             fmt=DT_CENTER_LINE)
    rs.button("BtnScan", 12, 594, 130, 32, "Back to the wizard for another scan", "New scan")
    rs.button("BtnSave", 150, 594, 130, 32, "Save the result into a scan file", "Save scan")
    rs.button("BtnRecovery", 818, 594, 130, 32, "Recover the checked files into a folder", "Recover",
              style="primary")
    results_list = list_layout([220, 90, 260, 140, 140, 140],
                             ["CheckBox", "CheckBoxImage:check13.bmp", "HeaderCheckBox", "Sort"])
    rs.view("ResultsList", 258, 88, 690, 444, results_list)
    rs.view("ThumbnailsList", 258, 88, 690, 444,
            "128,150,10,10,112,112,4,%s,9,400,0,0,%s,%s,8,400,0,0,%s,thumb-checked.png,thumb-unchecked.png,"
            "thumb-none.png" % (FACE, rgb(DIM), FACE, rgb(TEXT)))
    rs.view("ViewDialog", 258, 88, 690, 212, "%s,9,400,0,0,%s,%s" % (FACE, rgb(TEXT), rgb(PANEL)))
    rs.view("RecoveryDialog", 0, 0, 0, 0)
    rs.view("FilterDialog", 0, 0, 0, 0, "140,196,150,24,314,196,150,24")
    rs.view("SavingDialog", 0, 0, 0, 0)
    rs.view("SearchWaitingDialog", 0, 0, 0, 0)
    rs.view("WaitingParam", 0, 0, 0, 0, "118,14,64,64")
    wins.append(rs)
    # The browser's own windows, placed through the main window's entry after the browser.
    m.view("MainDlgConfig", 0, 0, 0, 0,
           ",".join(str(v) for v in (0, 0, 840, 40,        # caption
                                     12, 88, 240, 480,     # trees
                                     258, 88, 690, 444,    # list
                                     252, 88, 6, 480,      # tree splitter
                                     258, 300, 690, 6,     # view splitter
                                     571, 280, 64, 64,     # animation
                                     641, 51, 168, 22))    # search edit
           + ",%s,%s,splitter-tree.png,splitter-view.png,258,88,690,212" % (rgb(EDIT), rgb(TEXT)))

    th = Win("ThumbnailsList", 690, 444)
    th.plain = PANEL
    wins.append(th)
    vw = Win("ViewDialog", 690, 212)
    vw.plain = PANEL
    wins.append(vw)

    fl = Win("FilterDialog", 480, 336, popup=True, title="Filter the found files", close="BtnFilterClose",
             mask=True)
    fl.text("Name holds:", 16, 50, 120, 24, 9, 400, DT_LEFT_LINE, DIM)
    fl.edit("EditFileName", 140, 50, 324, 24, "A part of the file name")
    fl.check("BtnCaseSensitive", 140, 80, 200, "Match case", "Compare the name with regard to case")
    fl.check("BtnCheckSize", 16, 122, 120, "Size", "Filter by size")
    fl.combo("CBSizeLess", 140, 120, 150, 24, "Which files to hide", ["Hide smaller files", "Hide larger files"])
    fl.edit("EditFileSize", 298, 120, 80, 24, "The size limit")
    fl.combo("CBSizeU", 386, 120, 78, 24, "The unit of the size", ["Bytes", "KB", "MB", "GB"])
    fl.check("BtnCheckTime", 16, 162, 120, "Date", "Filter by date")
    fl.combo("CBDate", 140, 160, 150, 24, "Which time of a file", ["Created", "Modified", "Accessed"])
    fl.text("From", 16, 196, 120, 24, 9, 400, DT_LEFT_LINE, DIM)
    fl.text("to", 292, 196, 20, 24, 9, 400, DT_CENTER_LINE, DIM)
    # Under the date pickers the browser places at "FilterDialog"'s rectangles: boxes as the edits have.
    fl.boxes = [(140, 196, 150, 24), (314, 196, 150, 24)]
    fl.button("BtnFilterApply", 248, 290, 104, 30, "Show the files that match", "Apply", style="primary")
    fl.button("BtnFilterCancel", 360, 290, 104, 30, "Cancel", "Cancel")
    wins.append(fl)

    sw = Win("SearchWaitingDialog", 300, 130, mask=True)
    sw.label("LabWaitingDesc", 16, 90, 268, 24, "Filtering, please wait ...", fmt=DT_CENTER_LINE)
    wins.append(sw)
    return wins


# ---- images

def rounded(draw, box, r, fill, outline=None):
    draw.rounded_rectangle(box, radius=r, fill=fill, outline=outline)


BUTTON_LOOKS = {
    "normal": ((BTN, LINE), (BTN_H, (100, 108, 120)), (BTN_D, LINE), (BTN_X, (56, 60, 66))),
    "primary": ((ACCENT, ACCENT_H), (ACCENT_H, (120, 180, 245)), (ACCENT_D, ACCENT), (BTN_X, (56, 60, 66))),
}


def draw_glyph(d, kind, w, h, colour):
    cx, cy = w // 2, h // 2
    if kind == "close":
        d.line([cx - 5, cy - 5, cx + 5, cy + 5], fill=colour, width=2)
        d.line([cx - 5, cy + 5, cx + 5, cy - 5], fill=colour, width=2)
    elif kind == "min":
        d.line([cx - 6, cy + 5, cx + 6, cy + 5], fill=colour, width=2)
    elif kind == "max":
        d.rectangle([cx - 6, cy - 5, cx + 6, cy + 5], outline=colour, width=2)
    elif kind == "more":
        for dx in (-6, 0, 6):
            d.ellipse([cx + dx - 2, cy - 2, cx + dx + 2, cy + 2], fill=colour)
    elif kind == "setting":
        d.ellipse([cx - 7, cy - 7, cx + 7, cy + 7], outline=colour, width=2)
        d.ellipse([cx - 2, cy - 2, cx + 2, cy + 2], fill=colour)
        for a in range(0, 360, 45):
            x = cx + 9 * math.cos(math.radians(a))
            y = cy + 9 * math.sin(math.radians(a))
            d.ellipse([x - 1.5, y - 1.5, x + 1.5, y + 1.5], fill=colour)


def button_strip(style, w, h, background=BG):
    """Four bands stacked (the image is as wide as the button): normal, hover, down, disabled."""
    img = Image.new("RGB", (w, 4 * h), background)
    d = ImageDraw.Draw(img)
    for band in range(4):
        top = band * h
        if style.startswith("glyph-"):
            kind = style[6:].replace("-frame", "")
            fills = (None, BTN_H, BTN_D, None)
            if fills[band]:
                rounded(d, [0, top, w - 1, top + h - 1], 4, fills[band])
            sub = Image.new("RGB", (w, h), (0, 0, 0))
            sd = ImageDraw.Draw(sub)
            draw_glyph(sd, kind, w, h, (255, 255, 255))
            colour = TEXT_X if band == 3 else ((255, 120, 110) if kind == "close" and band == 1 else TEXT)
            img.paste(Image.new("RGB", (w, h), colour), (0, top), sub.convert("L"))
        elif style in ("check", "radio"):
            # band 0 unchecked, 1 checked, 2 checked with focus, 3 unchecked disabled
            box = [2, top + (h - 16) // 2, 17, top + (h - 16) // 2 + 15]
            on = band in (1, 2)
            edge = ACCENT_H if band == 2 else (TEXT_X if band == 3 else (130, 138, 150))
            if style == "check":
                d.rounded_rectangle(box, radius=3, fill=ACCENT if on else EDIT, outline=ACCENT if on else edge)
                if on:
                    x0, y0 = box[0], box[1]
                    d.line([x0 + 3, y0 + 8, x0 + 6, y0 + 11, x0 + 12, y0 + 4], fill=(255, 255, 255), width=2)
            else:
                d.ellipse(box, fill=EDIT, outline=ACCENT if on else edge, width=2 if on else 1)
                if on:
                    d.ellipse([box[0] + 4, box[1] + 4, box[2] - 4, box[3] - 4], fill=ACCENT_H)
        else:
            fill, edge = BUTTON_LOOKS[style.replace("-frame", "")][band]
            rounded(d, [0, top, w - 1, top + h - 1], 5, fill, edge)
    return img


def strip_name(b):
    style = b["style"]
    return "%s-%dx%d%s.png" % (style.replace("-frame", ""), b["w"], b["h"], "-t" if b["y"] < 36 else "")


def window_images(win):
    """The four state images of a window: normal, hover, down, disabled looks of what the
    dialog paints itself (edits, combo boxes, progress bars, panels)."""
    images = []
    width, height = getattr(win, "canvas", (win.w, win.h))
    for state in range(4):
        img = Image.new("RGB", (width, height), BG)
        d = ImageDraw.Draw(img)
        if getattr(win, "plain", None):
            img.paste(win.plain, [0, 0, win.w, win.h])
            images.append(img)
            continue
        if win.name == "MainDlg" or win.name == "ResultsDialog":
            d.rectangle([0, 0, width, 43 if win.name == "MainDlg" else 39], fill=TITLE)
        elif win.popup:
            d.rectangle([0, 0, win.w, 35], fill=TITLE)
        if win.popup or win.name in ("MainDlg", "SearchWaitingDialog"):
            d.rectangle([0, 0, win.w - 1, win.h - 1], outline=LINE)
        for x, y, w, h in win.panels:
            d.rectangle([x, y, x + w - 1, y + h - 1], fill=PANEL, outline=LINE)
        for x, y, w, h in getattr(win, "boxes", []):
            d.rectangle([x, y, x + w - 1, y + h - 1], fill=EDIT, outline=LINE)
        for e in win.edits:
            d.rectangle([e["x"], e["y"], e["x"] + e["w"] - 1, e["y"] + e["h"] - 1], fill=EDIT,
                        outline=ACCENT if state == 1 else LINE)
        for c in win.combos:
            fill = (BTN, BTN_H, BTN_D, BTN_X)[state]
            x, y, w, h = c["x"], c["y"], c["w"], c["h"]
            rounded(d, [x, y, x + w - 1, y + h - 1], 3, fill, LINE)
            ax, ay = x + w - 14, y + h // 2
            d.polygon([(ax - 5, ay - 2), (ax + 5, ay - 2), (ax, ay + 4)], fill=TEXT_X if state == 3 else TEXT)
        for p in win.progresses:
            x, y, w, h = p["x"], p["y"], p["w"], p["h"]
            colour = (EDIT, ACCENT, (60, 66, 74), EDIT)[state]
            d.rectangle([x, y, x + w - 1, y + h - 1], fill=colour)
        images.append(img)
    return images


def mask_image(w, h):
    m = Image.new("RGB", (w, h), (255, 255, 255))
    ImageDraw.Draw(m).rounded_rectangle([0, 0, w - 1, h - 1], radius=8, fill=(0, 0, 0))
    return m


# ---- fixed pictures under "Skins\Default\"

def picture(kind, size=128):
    s = size
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    blue, light, white = ACCENT, (120, 180, 240), (235, 238, 242)
    if kind == "photo":
        d.rounded_rectangle([10, 34, 118, 108], radius=12, fill=blue)
        d.rectangle([40, 24, 74, 36], fill=blue)
        d.ellipse([40, 46, 88, 94], fill=white)
        d.ellipse([50, 56, 78, 84], fill=blue)
    elif kind == "mp3":
        d.ellipse([20, 78, 52, 104], fill=blue)
        d.ellipse([72, 66, 104, 92], fill=blue)
        d.rectangle([44, 28, 52, 92], fill=blue)
        d.rectangle([96, 16, 104, 80], fill=blue)
        d.polygon([(44, 28), (104, 16), (104, 34), (44, 46)], fill=light)
    elif kind == "video":
        d.rounded_rectangle([12, 30, 116, 98], radius=8, fill=blue)
        for x in range(18, 112, 16):
            d.rectangle([x, 34, x + 8, 40], fill=white)
            d.rectangle([x, 88, x + 8, 94], fill=white)
        d.polygon([(52, 48), (52, 80), (80, 64)], fill=white)
    elif kind == "email":
        d.rounded_rectangle([12, 30, 116, 98], radius=6, fill=blue)
        d.line([14, 34, 64, 70, 114, 34], fill=white, width=5)
    elif kind == "document":
        d.polygon([(28, 12), (82, 12), (102, 32), (102, 116), (28, 116)], fill=white)
        d.polygon([(82, 12), (82, 32), (102, 32)], fill=light)
        for y in range(46, 106, 12):
            d.rectangle([40, y, 90, y + 4], fill=blue)
    elif kind == "removable-disk":
        d.rounded_rectangle([36, 40, 92, 118], radius=8, fill=blue)
        d.rectangle([48, 12, 80, 42], fill=white, outline=light)
        d.rectangle([54, 20, 60, 28], fill=blue)
        d.rectangle([68, 20, 74, 28], fill=blue)
    elif kind == "remove-resume":
        d.polygon([(30, 36), (98, 36), (90, 116), (38, 116)], fill=blue)
        d.rectangle([24, 24, 104, 34], fill=light)
        d.rectangle([52, 14, 76, 24], fill=light)
        d.arc([44, 52, 84, 92], 200, 520, fill=white, width=6)
        d.polygon([(40, 62), (56, 62), (46, 76)], fill=white)
    elif kind == "format-recovery":
        d.rounded_rectangle([14, 40, 114, 100], radius=8, fill=blue)
        d.ellipse([84, 62, 100, 78], fill=(120, 230, 140))
        d.rectangle([26, 54, 70, 60], fill=white)
        d.rectangle([26, 72, 58, 78], fill=white)
    elif kind == "raw-data-recovery":
        f = font(20, True)
        rows = ("0101", "1100", "0110")
        for i, row in enumerate(rows):
            d.text((22, 18 + 32 * i), row, fill=blue if i != 1 else light, font=f)
        d.rectangle([14, 12, 114, 114], outline=blue, width=3)
    elif kind == "continue-recover":
        d.polygon([(12, 30), (50, 30), (58, 40), (116, 40), (116, 108), (12, 108)], fill=blue)
        d.polygon([(52, 54), (52, 94), (86, 74)], fill=white)
    return img


def tile_strip(w, h):
    img = Image.new("RGB", (4 * w, h), BG)
    d = ImageDraw.Draw(img)
    looks = ((PANEL, LINE), ((44, 52, 62), ACCENT), ((24, 40, 60), ACCENT_H), ((33, 36, 40), (50, 54, 60)))
    for i, (fill, edge) in enumerate(looks):
        d.rounded_rectangle([i * w, 0, i * w + w - 1, h - 1], radius=10, fill=fill, outline=edge,
                            width=2 if i in (1, 2) else 1)
    return img


def small_icons(kinds, size=20, deleted=False):
    """Image-list strips on pure green (the transparent colour)."""
    img = Image.new("RGB", (size * len(kinds), size), GREEN)
    d = ImageDraw.Draw(img)
    for i, kind in enumerate(kinds):
        x = i * size
        s = size / 20.0

        def R(a, b, c, e):
            return [x + a * s, b * s, x + c * s, e * s]
        colour = {"picture": (70, 160, 230), "music": (200, 120, 220), "video": (230, 120, 80),
                  "email": (240, 200, 80), "document": (235, 238, 242), "office": (80, 150, 230),
                  "archive": (190, 150, 90), "file": (200, 204, 210), "folder": (230, 190, 80),
                  "root": (120, 190, 240)}.get(kind, (200, 204, 210))
        if deleted:
            colour = tuple(int(v * 0.55 + 60) for v in colour)
        if kind in ("volume", "disk", "diskset", "image"):
            if kind == "disk":
                d.rounded_rectangle(R(1, 5, 18, 15), radius=2, fill=(150, 158, 170), outline=(60, 64, 70))
                d.rectangle(R(13, 9, 15, 11), fill=(120, 230, 140))
            elif kind == "volume":
                d.rounded_rectangle(R(2, 4, 17, 16), radius=2, fill=(90, 150, 220), outline=(40, 70, 120))
                d.rectangle(R(4, 12, 15, 13), fill=(220, 230, 240))
            elif kind == "diskset":
                for k in range(3):
                    d.rounded_rectangle(R(2 + k * 2, 2 + k * 5, 16 + k * 2, 7 + k * 5), radius=1,
                                        fill=(150, 158, 170), outline=(60, 64, 70))
            else:
                d.ellipse(R(2, 2, 17, 17), fill=(200, 204, 210), outline=(80, 84, 90))
                d.ellipse(R(7, 7, 12, 12), fill=(80, 84, 90))
        elif kind == "folder":
            d.polygon([(x + 1 * s, 4 * s), (x + 7 * s, 4 * s), (x + 9 * s, 6 * s), (x + 15 * s, 6 * s),
                       (x + 15 * s, 14 * s), (x + 1 * s, 14 * s)], fill=colour)
        elif kind == "root":
            d.rounded_rectangle(R(1, 4, 15, 12), radius=2, fill=colour)
            d.rectangle(R(3, 9, 12, 10), fill=(40, 60, 90))
        else:
            d.polygon([(x + 3 * s, 1 * s), (x + 10 * s, 1 * s), (x + 13 * s, 4 * s), (x + 13 * s, 15 * s),
                       (x + 3 * s, 15 * s)], fill=colour)
            d.rectangle(R(5, 9, 11, 10), fill=(60, 64, 70))
        if deleted:
            d.line([x + 2 * s, 14 * s, x + 14 * s, 2 * s], fill=(230, 60, 60), width=2)
    return img


def animation(path, size, text_colour):
    frames = []
    for k in range(12):
        f = Image.new("RGB", (size, size), PANEL if size > 48 else BG)
        d = ImageDraw.Draw(f)
        for i in range(12):
            a = math.radians(i * 30 - 90)
            shade = 1.0 - ((k - i) % 12) / 12.0
            c = tuple(int(PANEL[j] + (ACCENT_H[j] - PANEL[j]) * shade) for j in range(3))
            r0, r1 = size * 0.22, size * 0.42
            d.line([size / 2 + r0 * math.cos(a), size / 2 + r0 * math.sin(a),
                    size / 2 + r1 * math.cos(a), size / 2 + r1 * math.sin(a)], fill=c, width=max(2, size // 14))
        frames.append(f.convert("P", palette=Image.ADAPTIVE))
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=80, loop=0)


def fixed_files():
    for kind in ("photo", "mp3", "video", "email", "document", "removable-disk", "remove-resume",
                 "format-recovery", "raw-data-recovery", "continue-recover"):
        picture(kind).save(os.path.join(OUT, kind + ".png"))
    tile_strip(335, 170).save(os.path.join(OUT, "tile-std.png"))
    tile_strip(220, 170).save(os.path.join(OUT, "tile-simple.png"))
    # Drive images: 0 volume, 1 disk set, 2 disk, 3 image file.
    small_icons(["volume", "diskset", "disk", "image"]).save(os.path.join(OUT, "DriveImageList.bmp"))
    # Found-file images: the types of the file-type settings (their Image numbers), then
    # the same images for deleted files.
    types = ["picture", "music", "video", "email", "document", "office", "archive", "file"]
    # Cells of 16 by 28 (the browser's rows are that high), the picture in the middle.
    for name, kinds in (("FileTypeList.bmp", types),
                        ("TreeList.bmp", ["file", "folder", "root"] + types[3:])):
        normal = small_icons(kinds, 16)
        deleted = small_icons(kinds, 16, deleted=True)
        both = Image.new("RGB", (normal.width * 2, 28), GREEN)
        both.paste(normal, (0, 6))
        both.paste(deleted, (normal.width, 6))
        both.save(os.path.join(OUT, name))
    animation(os.path.join(OUT, "RefreshResults.gif"), 64, TEXT)
    animation(os.path.join(OUT, "loading.gif"), 64, TEXT)
    # List check boxes: the images of the state indexes 1 (unchecked) and 2 (checked);
    # red is transparent.
    c = Image.new("RGB", (26, 13), RED)
    d = ImageDraw.Draw(c)
    d.rectangle([0, 0, 12, 12], fill=EDIT, outline=(130, 138, 150))
    d.rectangle([13, 0, 25, 12], fill=ACCENT, outline=ACCENT)
    d.line([15, 6, 18, 9, 23, 3], fill=(255, 255, 255), width=2)
    c.save(os.path.join(OUT, "check13.bmp"))
    # Tree-list expander: collapsed, expanded (red is transparent).
    e = Image.new("RGB", (32, 16), RED)
    d = ImageDraw.Draw(e)
    d.polygon([(5, 3), (11, 8), (5, 13)], fill=DIM)
    d.polygon([(19, 5), (29, 5), (24, 11)], fill=DIM)
    e.save(os.path.join(OUT, "expander.bmp"))
    # List header: left cap, right cap, background slice.
    for name, w in (("header-left.bmp", 4), ("header-right.bmp", 4), ("header-back.bmp", 8)):
        h = Image.new("RGB", (w, 24), (46, 51, 58))
        hd = ImageDraw.Draw(h)
        hd.line([0, 23, w, 23], fill=LINE)
        if name == "header-right.bmp":
            hd.line([w - 1, 4, w - 1, 19], fill=LINE)
        h.save(os.path.join(OUT, name))
    # Thumbnail grid: checked and unchecked marks, and the cell of a file without a picture.
    for name, on in (("thumb-checked.png", True), ("thumb-unchecked.png", False)):
        t = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        td = ImageDraw.Draw(t)
        td.rounded_rectangle([0, 0, 15, 15], radius=3, fill=ACCENT if on else EDIT,
                             outline=ACCENT if on else (130, 138, 150))
        if on:
            td.line([3, 8, 6, 11, 12, 4], fill=(255, 255, 255), width=2)
        t.save(os.path.join(OUT, name))
    n = Image.new("RGB", (112, 112), (44, 49, 56))
    nd = ImageDraw.Draw(n)
    nd.polygon([(36, 24), (66, 24), (78, 36), (78, 88), (36, 88)], outline=DIM, fill=(52, 58, 66))
    n.save(os.path.join(OUT, "thumb-none.png"))
    # Splitter bars.
    Image.new("RGB", (6, 480), (50, 55, 62)).save(os.path.join(OUT, "splitter-tree.png"))
    Image.new("RGB", (690, 6), (50, 55, 62)).save(os.path.join(OUT, "splitter-view.png"))


# ---- the description file

FONTS = [
    # name, size, weight, colours normal/hover/down/disabled, format, margins
    ("Button", 9, 400, (TEXT, (255, 255, 255), TEXT, TEXT_X), DT_CENTER_LINE, (4, 0, 4, 0)),
    ("Check", 9, 400, (TEXT, (255, 255, 255), TEXT, TEXT_X), DT_LEFT_LINE, (24, 0, 0, 0)),
]


def font_entry(i, name, size, weight, colours, fmt, margins):
    tokens = [name, str(size), str(weight), FACE, "0", "0", str(fmt), "0", "0,0,0", "0", "0",
              ",".join(str(v) for v in margins)]
    tokens += [rgb(c) for c in colours]
    tokens += ["0,0,0,0", "0,1,0,0"]
    return "%d=%s" % (i, ",".join(tokens))


def write_ini(wins):
    lines = ["; The program's default skin. Written by skins/make-default-skin.py.", "",
             "[SKININFO]", "ImageList=imagelist.bmp", "",
             "[IMAGELISTINFO]", "1=SpareNormal,0,0,16,16", "",
             "[FONTSINFO]"]
    for i, f in enumerate(FONTS, 1):
        lines.append(font_entry(i, *f))
    # The skinned scroll bars (SkinScrollBar.dll): track, thumb, arrow buttons and arrows.
    lines += ["", "[SCROLLBAR]", "Track=%s" % rgb((33, 37, 41)), "Thumb=%s" % rgb(BTN_H),
              "Button=%s" % rgb((44, 49, 56)), "Arrow=%s" % rgb(DIM)]
    lines += ["", "[ENUMS]", "1=CheckStateTips,0,6,1,,,,,Check every file of the page,Uncheck every file of the page,",
              ""]
    strips = {}
    for win in wins:
        sec = win.name
        lines.append("[%s]" % sec)
        lines.append("Windowtype=1")
        if not getattr(win, "tile_list", False):
            lines.append("Main=%s-main.png" % sec)
            if win.combos or win.progresses or win.edits:
                lines += ["Over=%s-over.png" % sec, "Down=%s-down.png" % sec, "Disabled=%s-disabled.png" % sec]
        if win.mask:
            lines.append("MaskNoAdvancedPanel=%s-mask.png" % sec)
        if getattr(win, "plain", None):
            lines.append("BKColor=%s" % rgb(win.plain))
        lines.append("InitSize=%s" % (
            "%d,%d,%d,%d" % (0, 0, win.w, win.h) if not getattr(win, "tile_list", False) else tile_rect(wins, sec)))
        lines.append("")
        if win.buttons:
            lines.append("[%s/BUTTONS]" % sec)
            for i, b in enumerate(win.buttons, 1):
                tips = "CheckStateTips" if b["name"] == "BtnCheckState" else ""
                lines.append("%d=%s,%d,%d,%d,%d,%s,%s,,,%s,%s,%s" % (
                    i, b["name"], b["x"], b["y"], b["w"], b["h"], esc(b["tip"]),
                    "", tips, esc(b["caption"]),
                    b["font"] if b["caption"] else ""))
            lines.append("")
            lines.append("[%s/BUTTONSEX]" % sec)
            for i, b in enumerate(win.buttons, 1):
                name = strip_name(b)
                frame = 1 if b["style"] in ("check", "radio") or b["style"].endswith("-frame") else 0
                strips[name] = b
                lines.append("%d=%s,%s,,%d" % (i, b["name"], name, frame))
            lines.append("")
        if win.labels:
            lines.append("[%s/TEXTINFO]" % sec)
            for i, l in enumerate(win.labels, 1):
                lines.append("%d=%s,%s,%d,0,%d,0x%X,%s,%d,%d,%d,%d,%s,,,0" % (
                    i, l["name"], FACE, 1 if l["bold"] else 0, l["size"], l["fmt"], rgb(l["colour"]),
                    l["x"], l["y"], l["w"], l["h"], esc(l["text"])))
            lines.append("")
        if win.progresses:
            lines.append("[%s/PROGRESSINFO]" % sec)
            for i, p in enumerate(win.progresses, 1):
                lines.append("%d=%s,%s,%d,%d,%d,%d,H,,,1,1" % (i, p["name"], esc(p["tip"]), p["x"], p["y"], p["w"],
                                                             p["h"]))
            lines.append("")
        if win.edits:
            lines.append("[%s/EDITS]" % sec)
            for i, e in enumerate(win.edits, 1):
                lines.append("%d=%s,%d,%d,%d,%d,%s,%s,0,1,0,0,0" % (i, e["name"], e["x"] + 4, e["y"] + 4,
                                                                  e["w"] - 8, e["h"] - 8, rgb(TEXT), esc(e["tip"])))
            lines.append("")
        if win.combos:
            lines.append("[%s/COMBOBOXINFO]" % sec)
            for i, c in enumerate(win.combos, 1):
                colours = [TEXT, TEXT, (44, 49, 56), (255, 255, 255), ACCENT_D, LINE]
                lines.append("%d=%s,%d,%d,%d,%d,%s,%s,0%s" % (
                    i, c["name"], c["x"], c["y"], c["w"], c["h"], esc(c["tip"]), ",".join(rgb(k) for k in colours),
                    "".join("," + esc(t) for t in c["items"])))
            lines.append("")
        if win.strings:
            lines.append("[%s/STRINGSINFO]" % sec)
            for i, (text, x, y, w, h, size, weight, fmt, colour) in enumerate(win.strings, 1):
                lines.append("%d=%s,%d,%d,%d,%d,%d,%d,%d,%s" % (i, esc(text), x, y, w, h, size, weight, fmt,
                                                               rgb(colour)))
            lines.append("")
        if win.views:
            lines.append("[%s/APPVIEWS]" % sec)
            for i, (name, x, y, w, h, param) in enumerate(win.views, 1):
                lines.append("%d=%s,%d,%d,%d,%d%s" % (i, name, x, y, w, h, "," + param if param else ""))
            lines.append("")
    with open(os.path.join(OUT, "skin.ini"), "w", encoding="utf-16") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return strips


def tile_rect(wins, name):
    for win in wins:
        for view in win.views:
            if view[0] == name:
                return "%d,%d,%d,%d" % view[1:5]
    return "0,0,0,0"


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        os.remove(os.path.join(OUT, old))
    wins = build_windows()
    strips = write_ini(wins)
    for win in wins:
        if getattr(win, "tile_list", False):
            continue
        names = ("main", "over", "down", "disabled")
        images = window_images(win)
        count = 4 if (win.combos or win.progresses or win.edits) else 1
        for k in range(count):
            images[k].save(os.path.join(OUT, "%s-%s.png" % (win.name, names[k])))
        if win.mask:
            mask_image(win.w, win.h).save(os.path.join(OUT, "%s-mask.png" % win.name))
    for name, b in strips.items():
        button_strip(b["style"], b["w"], b["h"], TITLE if b["y"] < 36 else BG).save(os.path.join(OUT, name))
    Image.new("RGB", (16, 16), BG).save(os.path.join(OUT, "imagelist.bmp"))
    fixed_files()
    write_language()


# ---- English texts for the keys that are names, and plainer wording of some messages

ENGLISH = [
    ("<%APPNAME%>", "Dovrane"),
    ("UndeleteRecovery", "Undelete"),
    ("BtnUndeleteRecoveryTip", "Find deleted files on a volume whose file system is intact."),
    ("FormatRecovery", "Format recovery"),
    ("BtnFormatRecoveryTip", "Rebuild a volume that was formatted or damaged and list its files."),
    ("RawRecovery", "Raw recovery"),
    ("BtnRawRecoveryTip", "Search every sector for files by their contents when nothing else helps."),
    ("ContinueRecovery", "Continue a saved scan"),
    ("BtnContinueRecoveryTip", "Open a scan file saved earlier and go on recovering from it."),
    ("Photo", "Photos"),
    ("Email", "E-mail"),
    ("Document", "Documents"),
    ("Recovery of all specified disk partition image file.", "Pictures and photos of a drive."),
    ("Recovery of all specified disk partition music file.", "Music and sound files of a drive."),
    ("Recovery of all specified disk partition video file.", "Films and video files of a drive."),
    ("Recovery of all specified disk partition email file.", "Mailboxes and messages of a drive."),
    ("Recovery of all specified disk partition document file.", "Office and text documents of a drive."),
    ("Recovery Removable disk all the files.", "Every file of a memory card or USB stick."),
    ("SaveTip", "The result has not been saved. Save it into a scan file first?"),
    ("kstrRefreshingResultsTip", "The file lists are still being built. Please wait a moment."),
    ("FileTypes", "File types"),
    ("DeleteFile", "Deleted files"),
    ("Extension", "Other"),
    ("Scaning, please wait!", "A scan is running. Please wait for it or cancel it."),
    ("Loading, please wait!", "A scan file is being loaded. Please wait."),
    ("Creating image file, please wait ...", "An image file is being written. Please wait for it or cancel it."),
    ("Saveing %s, please wait.", "Saving %s, please wait."),
    ("Scan Rain %s", "Scan disk set %s"),
    ("No Enough Size", "There is not enough free space for the image file on that drive."),
    ("Error Mirror!", "No partition could be read from this image file."),
    ("Unknown Raid", "No volume could be assembled from these disks."),
    ("please check must add disk", "Please check at least one disk."),
    ("Invalident Input File Size", "Please type a size in digits."),
    ("Clone Finish!", "The image file is finished."),
    ("Clone Finish! %s sectors could not be read; the image holds zeros in their place. They are listed in %s",
     "The image file is finished. %s sectors could not be read; the image holds zeros in their place. They are listed in %s"),
    ("Clone Finish! %s sectors could not be read; the image holds zeros in their place.",
     "The image file is finished. %s sectors could not be read; the image holds zeros in their place."),
    ("Please select the need to create a mirrored disk or partition",
     "Please select the disk or volume to copy first."),
    ("No check, please check recovery item!", "No file is checked. Please check the files to recover."),
    ("Raid", "Disk set"),
    ("UnSelect All", "Unselect all"),
    ("Select Invert", "Invert the selection"),
    ("Feed back", "Feedback"),
]


def write_language():
    lines = ["; English texts of the program. Written by skins/make-default-skin.py.",
             "[LanguageInfo]", "LCID=1033", "Name=English", "", "[Common]"]
    for key, text in ENGLISH:
        lines.append("%s=%s" % (key.replace("=", "\\="), text.replace("=", "\\=")))
    with open(os.path.join(HERE, "English.cfg"), "w", encoding="utf-8-sig") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
    sys.exit(0)
