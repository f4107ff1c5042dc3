// GDI of the simulated desktop: screen and memory device contexts and
// 32-bit top-down DIB sections whose memory the renderer draws into.

#include <algorithm>

#include "desktop_state.h"

namespace {

using port::detail::Desk;
using port::detail::Enter;

// Larger surfaces than any monitor layout needs are refused, so the pixel
// count never overflows.
constexpr LONG kMaximumSide = 1 << 15;

// The pointer refers to the map's own entry: adding other device contexts does not move it, but
// erasing this one or resetting the desktop invalidates it.
port::detail::DeviceContext* FindDC(HDC dc) {
    auto found = Desk().dcs.find(dc);
    return found == Desk().dcs.end() ? nullptr : &found->second;
}

// Null and the stock bitmap have no record, so both give null; Deselect() relies on this when
// nothing is selected.
port::detail::Bitmap* FindBitmap(HGDIOBJ object) {
    auto found = Desk().bitmaps.find(static_cast<HBITMAP>(object));
    return found == Desk().bitmaps.end() ? nullptr : &found->second;
}

// Only what this desktop draws into: 32 bits per pixel, uncompressed,
// top-down (negative height).
bool IsSupportedHeader(const BITMAPINFOHEADER& header) {
    // A larger biSize is accepted, so extended headers pass. At the limit of 32768 by 32768 a
    // bitmap has 2^30 pixels.
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 && header.biBitCount == 32 &&
           header.biCompression == BI_RGB && header.biWidth > 0 && header.biWidth <= kMaximumSide &&
           header.biHeight < 0 && header.biHeight >= -kMaximumSide;
}

// The selection is recorded on both sides, and both must be cleared together. A selectedInto left
// behind would make DeleteObject() refuse the bitmap.
void Deselect(port::detail::DeviceContext& dc) {
    if (port::detail::Bitmap* bitmap = FindBitmap(dc.selected)) bitmap->selectedInto = nullptr;
    dc.selected = nullptr;
}

}  // namespace

namespace port::detail {

// The result points into the bitmap's record and lasts only as long as the bitmap. Screen DCs give
// null, because SelectObject() accepts only memory DCs.
const Dib* SelectedDib(HDC dc) {
    const DeviceContext* context = FindDC(dc);
    const Bitmap* bitmap = context ? FindBitmap(context->selected) : nullptr;
    return bitmap ? &bitmap->dib : nullptr;
}

bool IsEmptyRect(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

RECT RectIntersection(const RECT& a, const RECT& b) {
    const RECT common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    return IsEmptyRect(common) ? RECT{} : common;
}

RECT RectUnion(const RECT& a, const RECT& b) {
    // Empty inputs are set aside because their coordinates would distort the result: merging {0,
    // 0, 0, 0} with {10, 10, 20, 20} by min and max would give {0, 0, 20, 20}.
    if (IsEmptyRect(a)) return IsEmptyRect(b) ? RECT{} : b;
    if (IsEmptyRect(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void MarkDibChanged(HDC dc, const RECT& rect) { MarkDibChanged(dc, std::vector<RECT>{rect}); }

void MarkDibChanged(HDC dc, const std::vector<RECT>& rects) {
    // Past this many rectangles between two presents, their union is simpler to copy.
    constexpr size_t kMostParts = 4096;
    const DeviceContext* context = FindDC(dc);
    Bitmap* bitmap = context ? FindBitmap(context->selected) : nullptr;
    if (!bitmap) return;
    for (const RECT& rect : rects) {
        // In a 100 by 50 DIB, a report of {90, 40, 120, 60} is cut to {90, 40, 100, 50}.
        const RECT changed = RectIntersection(rect, RECT{0, 0, bitmap->dib.width, bitmap->dib.height});
        if (IsEmptyRect(changed)) continue;
        bitmap->changed = RectUnion(bitmap->changed, changed);
        bitmap->changedParts.push_back(changed);
        // Only a report that covers some pixels sets this, so a DIB with nothing but empty reports
        // still counts as wholly changed.
        bitmap->known = true;
    }
    // The 4097th part collapses the list into the single bounding rectangle. That may name
    // unchanged pixels but misses no reported one. The check runs after the loop, so one large
    // batch can exceed the limit for a moment.
    if (bitmap->changedParts.size() > kMostParts) bitmap->changedParts.assign(1, bitmap->changed);
}

DibChanges TakeDibChanges(HDC dc) {
    const DeviceContext* context = FindDC(dc);
    Bitmap* bitmap = context ? FindBitmap(context->selected) : nullptr;
    if (!bitmap) return DibChanges{nullptr, false, RECT{}, {}};
    DibChanges changes{context->selected, bitmap->known, bitmap->changed, {}};
    // Swapping with the new, empty list hands over the parts and clears the record in one step.
    // The union is reset below as well, so that parts and union always describe the same reports;
    // a second take finds both empty.
    changes.parts.swap(bitmap->changedParts);
    bitmap->changed = RECT{};
    return changes;
}

}  // namespace port::detail

HDC WINAPI GetDC(HWND hwnd) {
    // A null window is accepted, while a handle that names no live window is refused.
    if (Enter("GetDC") || (hwnd && !port::detail::LiveWindow(hwnd))) return nullptr;
    HDC dc = static_cast<HDC>(port::detail::NewHandle());
    Desk().dcs[dc] = port::detail::DeviceContext{false, hwnd, nullptr};
    return dc;
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
    Enter("ReleaseDC");
    const port::detail::DeviceContext* context = FindDC(dc);
    // A DC must be released with the same window it was obtained for, and memory DCs belong to
    // DeleteDC() instead.
    if (!context || context->memory || context->window != hwnd) return 0;
    Desk().dcs.erase(dc);
    return 1;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
    // The given DC is only checked for existence; nothing is copied from it.
    if (Enter("CreateCompatibleDC") || (dc && !FindDC(dc))) return nullptr;
    HDC memoryDC = static_cast<HDC>(port::detail::NewHandle());
    Desk().dcs[memoryDC] = port::detail::DeviceContext{true, nullptr, nullptr};
    return memoryDC;
}

BOOL WINAPI DeleteDC(HDC dc) {
    Enter("DeleteDC");
    port::detail::DeviceContext* context = FindDC(dc);
    if (!context || !context->memory) return FALSE;
    // The bitmap is freed from the DC before the record goes. Otherwise it would stay marked as
    // selected into a DC that no longer exists and could not be deleted.
    Deselect(*context);
    Desk().dcs.erase(dc);
    return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared ahead of the checks, so a refused call leaves the caller with null rather than a
    // stale pointer.
    if (bits) *bits = nullptr;
    if (Enter("CreateDIBSection") || !info || usage != DIB_RGB_COLORS || section || (dc && !FindDC(dc)) ||
        !IsSupportedHeader(info->bmiHeader))
        return nullptr;
    int width = info->bmiHeader.biWidth;
    // The header check has limited the height to -32768..-1, so negating it is exact: -1080
    // becomes 1080 rows.
    int height = -info->bmiHeader.biHeight;
    HBITMAP handle = static_cast<HBITMAP>(port::detail::NewHandle());
    port::detail::Bitmap& bitmap = Desk().bitmaps[handle];
    // All pixels start at zero. The vector must keep this size, because both dib.bits and the
    // caller's bits point into its storage.
    bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);
    bitmap.dib = port::detail::Dib{bitmap.pixels.data(), width, height};
    if (bits) *bits = bitmap.pixels.data();
    return handle;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    if (Enter("SelectObject")) return nullptr;
    port::detail::DeviceContext* context = FindDC(dc);
    if (!context || !context->memory) return nullptr;
    // Taken before anything is deselected. An empty selection is reported as the stock bitmap,
    // which the caller can pass back later to undo its own selection.
    HGDIOBJ previous = context->selected ? static_cast<HGDIOBJ>(context->selected) : port::detail::StockBitmap();
    // The stock bitmap has no record, so it has to be handled before the lookup below, which would
    // reject it.
    if (object == port::detail::StockBitmap()) {
        Deselect(*context);
        return previous;
    }
    port::detail::Bitmap* bitmap = FindBitmap(object);
    // A bitmap can be selected into one DC at a time.
    if (!bitmap || (bitmap->selectedInto && bitmap->selectedInto != dc)) return nullptr;
    // The refusals come first, so a failed call keeps the current selection. Selecting the same
    // bitmap again passes through here too: it is released, then linked once more.
    Deselect(*context);
    bitmap->selectedInto = dc;
    context->selected = static_cast<HBITMAP>(object);
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    Enter("DeleteObject");
    const port::detail::Bitmap* bitmap = FindBitmap(object);
    // A bitmap still selected into a DC is not deleted.
    if (!bitmap || bitmap->selectedInto) return FALSE;
    // Erasing the record frees the pixels, so the pointer handed out by CreateDIBSection() ends
    // here as well.
    Desk().bitmaps.erase(static_cast<HBITMAP>(object));
    return TRUE;
}
