#pragma once
// The frame of a framed skinned dialog: a template picture of the whole window
// cut into corner, end, fill and middle pieces by the four edge keys, painted at
// any window size, and the rules by which controls and borders follow that size.

#include <windows.h>

#include <string>

#include "wnd/GdiObject.h"

namespace nsSkin {

enum SkinFramePiece {
    TopLeft, TopFillA, TopMiddle, TopFillB, TopRight,
    LeftFirst, LeftFillA, LeftMiddle, LeftFillB, LeftBottom,
    BottomLeft, BottomFillA, BottomMiddle, BottomFillB, BottomRight,
    RightFirst, RightFillA, RightMiddle, RightFillB, RightBottom,
    FramePieceCount
};

// The six numbers of each edge key and what follows from them.
struct SkinFrameMetrics {
    int W = 0, T = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;    // "TopParam"
    int L = 0, H = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;    // "LeftParam"
    int BW = 0, B = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;   // "BottomParam"
    int R = 0, RH = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0;   // "RightParam"
    int TR = 0, TM = 0, LF = 0, LB = 0, LM = 0, BR = 0, BM = 0, RF = 0, RB = 0, RM = 0;
};

void DrawBitmapAt(HDC dc, HBITMAP piece, const RECT& rect);
void TileBitmap(HBITMAP piece, const RECT& rect, HDC dc);

class CSkinFrame {
public:
    enum Edge { Top, Left, Bottom, Right };

    // Reads an edge key's six numbers and cuts that edge's pieces from the template.
    void CutEdge(Edge edge, std::wstring value, HBITMAP frameTemplate, HDC reference);
    // Paints the frame over a window of this size; the client fill when `otherColor` is a colour.
    void Paint(HDC dc, int width, int height, COLORREF otherColor) const;
    // Where a control's template rectangle lies in a window of this size.
    RECT MapRect(const RECT& skinRect, int width, int height) const;
    // The border code (10 to 17, 0 for none) of a point of the window rectangle.
    int HitTestBorder(const RECT& window, POINT point) const;

    const SkinFrameMetrics& Metrics() const { return m; }
    HBITMAP Piece(SkinFramePiece piece) const { return m_pieces[piece]; }

private:
    void CutPiece(SkinFramePiece piece, HBITMAP frameTemplate, HDC reference, int left, int top, int right, int bottom);
    SkinFrameMetrics m;
    wnd::CBitmap m_pieces[FramePieceCount];
};

}  // namespace nsSkin
