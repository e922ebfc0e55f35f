/*
 * Reads and drives the windows of another process for the test driver, and saves screenshots of
 * them. Sent messages go through sendQuiet, which waits at most SEND_TIMEOUT_MS and gives up on a
 * hung window. Child windows are first gathered with EnumChildWindows into a vector and then
 * filtered by class, style or visibility; top-level windows are filtered by process id through
 * TopSearch. List-view cells are read with RemoteItem, which keeps one LVITEMA and its text buffer
 * inside the list view's process: each cell's request is written there, LVM_GETITEMTEXTA is sent,
 * and the text is read back. Screenshots raise and repaint the window, then copy its screen
 * rectangle, clipped to the screen, into RGB rows for PNG_write.
 */
#include "remote_window.h"

#include "png_writer.h"

#include <commctrl.h>

#include <string.h>

namespace {

const UINT SEND_TIMEOUT_MS = 1000;
// Size of the text buffers for WM_GETTEXT and list-view cells; a longer text comes back cut to
// 4095 characters plus its terminator.
const int MAX_ITEM_TEXT = 4096;

// SendMessageTimeout with the driver's limit; false when the window did not
// answer in time.
bool sendQuiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result)
{
    // Starts at 0 so a window that does not answer leaves 0 in `*result`; `result` may be null
    // when only success matters.
    DWORD_PTR answer = 0;
    LRESULT ok =
        SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &answer);
    if (result)
        *result = answer;
    return ok != 0;
}

bool isClass(HWND window, const char* name)
{
    // Compared without regard to case; the class name is cut to 63 characters by RW_className.
    return _stricmp(RW_className(window).c_str(), name) == 0;
}

// Icons and pictures are static controls too, without a text to read.
bool isTextStatic(HWND child)
{
    if (!isClass(child, "Static"))
        return false;
    // The masked value is compared as a whole because the static types are numbered values, not
    // separate flags.
    LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    return type != SS_ICON && type != SS_BITMAP && type != SS_ENHMETAFILE;
}

bool isPushButton(HWND child)
{
    if (!isClass(child, "Button"))
        return false;
    // Check boxes and radio buttons share the "Button" class; only the two push-button types pass.
    LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Returning TRUE keeps the enumeration going; EnumChildWindows reaches descendants at every depth,
// not only direct children.
BOOL CALLBACK collectChild(HWND child, LPARAM param)
{
    ((std::vector<HWND>*)param)->push_back(child);
    return TRUE;
}

std::vector<HWND> children(HWND parent)
{
    std::vector<HWND> all;
    EnumChildWindows(parent, &collectChild, (LPARAM)&all);
    return all;
}

// Filter and result of matchTop: null `className` matches any class, and `hiddenToo` admits
// invisible windows.
struct TopSearch {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
    bool hiddenToo;
};

BOOL CALLBACK matchTop(HWND window, LPARAM param)
{
    TopSearch* search = (TopSearch*)param;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && (search->hiddenToo || IsWindowVisible(window)) &&
        (search->className == nullptr || isClass(window, search->className)))
        search->found.push_back(window);
    return TRUE;
}

// One LVITEMA followed by its text buffer, in the list view's process.
class RemoteItem {
public:
    // When the allocation in the other process fails, m_block stays null and valid() reports it.
    explicit RemoteItem(HANDLE process) : m_process(process)
    {
        m_block = (char*)VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + MAX_ITEM_TEXT,
                                        MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteItem()
    {
        if (m_block)
            VirtualFreeEx(m_process, m_block, 0, MEM_RELEASE);
    }
    bool valid() const { return m_block != nullptr; }

    // The text of one cell; false when it cannot be read.
    bool text(HWND listView, int item, int column, std::string& text)
    {
        text.clear();
        LVITEMA request;
        memset(&request, 0, sizeof request);
        request.mask = LVIF_TEXT;
        request.iItem = item;
        request.iSubItem = column;
        // This address belongs to the owner's address space, right after the LVITEMA in the same
        // block; it is not readable here.
        request.pszText = m_block + sizeof(LVITEMA);
        request.cchTextMax = MAX_ITEM_TEXT;
        SIZE_T moved = 0;
        if (!WriteProcessMemory(m_process, m_block, &request, sizeof request, &moved) ||
            moved != sizeof request)
            return false;
        DWORD_PTR length = 0;
        // The returned length is not used: the whole buffer is read back and terminated by hand
        // below.
        if (!sendQuiet(listView, LVM_GETITEMTEXTA, (WPARAM)item, (LPARAM)m_block, &length))
            return false;
        char buffer[MAX_ITEM_TEXT];
        if (!ReadProcessMemory(m_process, m_block + sizeof(LVITEMA), buffer, sizeof buffer, &moved))
            return false;
        buffer[sizeof buffer - 1] = 0;
        text = buffer;
        return true;
    }

private:
    // Declared and never defined, so the class cannot be copied and two objects never release the
    // same remote block.
    RemoteItem(const RemoteItem&);
    HANDLE m_process;
    char* m_block;
};

} // namespace

std::string RW_text(HWND window)
{
    char text[MAX_ITEM_TEXT] = "";
    DWORD_PTR length = 0;
    // The system copies the text across processes; wParam is the buffer size in characters,
    // terminator included.
    if (!sendQuiet(window, WM_GETTEXT, sizeof text, (LPARAM)text, &length))
        return std::string();
    text[sizeof text - 1] = 0;
    return text;
}

std::string RW_className(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string RW_dialogText(HWND dialog)
{
    std::string all;
    // Children come in enumeration order, and empty texts are skipped: statics "A", "" and "B"
    // give "A\nB".
    for (HWND child : children(dialog)) {
        if (!isTextStatic(child))
            continue;
        std::string text = RW_text(child);
        if (text.empty())
            continue;
        if (!all.empty())
            all += "\n";
        all += text;
    }
    return all;
}

std::vector<int> RW_buttons(HWND dialog)
{
    std::vector<int> ids;
    for (HWND child : children(dialog))
        if (isPushButton(child) && IsWindowVisible(child))
            ids.push_back(GetDlgCtrlID(child));
    return ids;
}

int RW_defaultButton(HWND dialog)
{
    for (HWND child : children(dialog))
        if (isClass(child, "Button") && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(child);
    return 0;
}

void RW_press(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    // Posted, so the call returns even when the press opens a modal window; the button handle goes
    // in lParam as with a real click.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

HWND RW_findChild(HWND parent, const char* className)
{
    for (HWND child : children(parent))
        if (isClass(child, className))
            return child;
    return nullptr;
}

std::vector<HWND> RW_topWindows(DWORD processId, const char* className)
{
    TopSearch search = {processId, className, {}, false};
    EnumWindows(&matchTop, (LPARAM)&search);
    return search.found;
}

std::vector<HWND> RW_allTopWindows(DWORD processId, const char* className)
{
    TopSearch search = {processId, className, {}, true};
    EnumWindows(&matchTop, (LPARAM)&search);
    return search.found;
}

int RW_listViewCount(HWND listView)
{
    DWORD_PTR count = 0;
    // -1 tells a silent list view apart from an empty one.
    if (!sendQuiet(listView, LVM_GETITEMCOUNT, 0, 0, &count))
        return -1;
    return (int)count;
}

bool RW_listViewRows(HWND listView, std::vector<std::vector<std::string>>& rows)
{
    rows.clear();
    int count = RW_listViewCount(listView);
    if (count < 0)
        return false;
    // At least one column, so a list view whose header is missing or reports no items still yields
    // its item texts.
    int columns = 1;
    DWORD_PTR header = 0;
    if (sendQuiet(listView, LVM_GETHEADER, 0, 0, &header) && header != 0) {
        DWORD_PTR headerColumns = 0;
        if (sendQuiet((HWND)header, HDM_GETITEMCOUNT, 0, 0, &headerColumns) && (int)headerColumns > 0)
            columns = (int)headerColumns;
    }

    DWORD processId = 0;
    GetWindowThreadProcessId(listView, &processId);
    // VM_OPERATION covers VirtualAllocEx and VirtualFreeEx; VM_READ and VM_WRITE cover the copies
    // of each request and text.
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                    FALSE, processId);
    if (process == nullptr)
        return false;
    bool ok = true;
    {
        RemoteItem remote(process);
        ok = remote.valid();
        for (int item = 0; ok && item < count; ++item) {
            std::vector<std::string> row;
            for (int column = 0; ok && column < columns; ++column) {
                std::string text;
                ok = remote.text(listView, item, column, text);
                // A failed cell is still pushed as "" and its row kept, so `rows` holds what was
                // read when the loops stop.
                row.push_back(text);
            }
            rows.push_back(row);
        }
    }
    CloseHandle(process);
    return ok;
}

std::vector<int> RW_listViewSelection(HWND listView)
{
    std::vector<int> items;
    // Starting from -1 makes LVM_GETNEXTITEM search from the top; each answer becomes the next
    // start, until -1, silence or 100000 items.
    DWORD_PTR item = (DWORD_PTR)-1;
    while (sendQuiet(listView, LVM_GETNEXTITEM, (WPARAM)(int)item, MAKELPARAM(LVNI_SELECTED, 0), &item) &&
           (int)item >= 0 && items.size() < 100000)
        items.push_back((int)item);
    return items;
}

bool RW_listViewSelect(HWND listView, const std::vector<int>& items)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(listView, &processId);
    // Only writes reach the other process here, so read access is not requested.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr)
        return false;
    void* block = VirtualAllocEx(process, nullptr, sizeof(LVITEMA), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool ok = block != nullptr;
    // Every item unselected first (item -1: all), then the chosen ones.
    auto setState = [&](int item, UINT state, UINT mask) {
        LVITEMA change;
        memset(&change, 0, sizeof change);
        change.state = state;
        change.stateMask = mask;
        SIZE_T moved = 0;
        return WriteProcessMemory(process, block, &change, sizeof change, &moved) && moved == sizeof change &&
               sendQuiet(listView, LVM_SETITEMSTATE, (WPARAM)item, (LPARAM)block, nullptr);
    };
    if (ok)
        ok = setState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (size_t i = 0; ok && i < items.size(); ++i) {
        // The state doubles as the mask, so other state bits stay untouched; for items {4, 7},
        // item 4 gets selected and focused, item 7 selected only.
        UINT state = LVIS_SELECTED | (i == 0 ? LVIS_FOCUSED : 0);
        ok = setState(items[i], state, state);
    }
    if (block)
        VirtualFreeEx(process, block, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

std::vector<int> RW_listViewColumnWidths(HWND listView)
{
    std::vector<int> widths;
    DWORD_PTR header = 0, columns = 0;
    if (!sendQuiet(listView, LVM_GETHEADER, 0, 0, &header) || header == 0 ||
        !sendQuiet((HWND)header, HDM_GETITEMCOUNT, 0, 0, &columns))
        return widths;
    for (int column = 0; column < (int)columns; ++column) {
        DWORD_PTR width = 0;
        // A column that does not answer still gets an entry, 0, so indices stay aligned with
        // columns.
        sendQuiet(listView, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0, &width);
        widths.push_back((int)width);
    }
    return widths;
}

bool RW_setListViewColumnWidth(HWND listView, int column, int width)
{
    DWORD_PTR done = 0;
    // The width travels in the low word; the list view answers nonzero when the width was set.
    return sendQuiet(listView, LVM_SETCOLUMNWIDTH, (WPARAM)column, MAKELPARAM(width, 0), &done) && done;
}

bool RW_clickListViewHeader(HWND listView, int column)
{
    DWORD_PTR header = 0;
    if (!sendQuiet(listView, LVM_GETHEADER, 0, 0, &header) || header == 0)
        return false;
    std::vector<int> widths = RW_listViewColumnWidths(listView);
    if (column < 0 || column >= (int)widths.size())
        return false;
    // The x position is the sum of the earlier widths plus half this one: widths {100, 60, 80} and
    // column 2 give 100 + 60 + 40 = 200.
    int x = widths[column] / 2;
    for (int i = 0; i < column; ++i)
        x += widths[i];
    RECT area;
    GetClientRect((HWND)header, &area);
    LPARAM point = MAKELPARAM(x, (area.bottom - area.top) / 2);
    // Posted, so a sort the click starts cannot block the caller; the down and up messages
    // together form one click.
    PostMessageA((HWND)header, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageA((HWND)header, WM_LBUTTONUP, 0, point);
    return true;
}

// ---- Controls by id

std::string RW_controlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? RW_text(control) : std::string();
}

bool RW_setControlText(HWND dialog, int id, const std::string& text)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && sendQuiet(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), nullptr);
}

bool RW_typeText(HWND dialog, int id, const std::string& text)
{
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return false;
    // The unsigned char cast keeps bytes above 0x7f from sign-extending into a huge WPARAM; typing
    // stops at the first character without an answer, and the earlier ones stay.
    for (char c : text)
        if (!sendQuiet(control, WM_CHAR, (WPARAM)(unsigned char)c, 1, nullptr))
            return false;
    return true;
}

bool RW_isChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    DWORD_PTR state = 0;
    // An indeterminate check box counts as unchecked.
    return control != nullptr && sendQuiet(control, BM_GETCHECK, 0, 0, &state) && state == BST_CHECKED;
}

bool RW_click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && sendQuiet(control, BM_CLICK, 0, 0, nullptr);
}

bool RW_setCheck(HWND dialog, int id, bool checked)
{
    // Already in the wanted state: no click, so the dialog gets no notification.
    if (RW_isChecked(dialog, id) == checked)
        return true;
    // The click's result is ignored because a click opening a modal window answers late; the state
    // read afterwards decides.
    RW_click(dialog, id);
    return RW_isChecked(dialog, id) == checked;
}

bool RW_isVisible(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowVisible(control);
}

bool RW_isEnabled(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowEnabled(control);
}

std::vector<int> RW_controlIds(HWND dialog)
{
    std::vector<int> ids;
    // GetParent keeps only direct children, since the enumeration also visits grandchildren.
    for (HWND child : children(dialog))
        if (GetParent(child) == dialog && IsWindowVisible(child))
            ids.push_back(GetDlgCtrlID(child));
    return ids;
}

void RW_menuCommand(HWND window, int id)
{
    // A high word of 0 and an lParam of 0 mark the command as coming from a menu rather than a
    // control.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// ---- Screenshots

namespace {

// The pixels of a screen rectangle as RGB rows, top row first.
bool captureScreen(const RECT& area, std::vector<unsigned char>& rgb)
{
    int width = area.right - area.left, height = area.bottom - area.top;
    // Rejects empty rectangles, such as the result of clipping a window that lies wholly off the
    // screen.
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    // With 32 bits each pixel is four bytes (blue, green, red, unused), so rows need no padding
    // and pixel i starts at byte i * 4.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
        // Makes sure the BitBlt has finished before the DIB bits are read directly.
        GdiFlush();
        SelectObject(memory, old);
        if (ok) {
            rgb.resize((size_t)width * height * 3);
            const unsigned char* p = (const unsigned char*)bits;
            for (size_t i = 0; i < (size_t)width * height; ++i) {
                // Reorders each pixel from blue-green-red to red-green-blue.
                rgb[i * 3] = p[i * 4 + 2];
                rgb[i * 3 + 1] = p[i * 4 + 1];
                rgb[i * 3 + 2] = p[i * 4];
            }
        }
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool saveArea(RECT area, const std::string& path)
{
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Only the primary screen's area can be copied; without any overlap the rectangle becomes
    // empty and captureScreen fails.
    IntersectRect(&area, &area, &screen);
    std::vector<unsigned char> rgb;
    return captureScreen(area, rgb) && PNG_write(path, area.right - area.left, area.bottom - area.top, rgb);
}

} // namespace

bool RW_saveWindowPng(HWND window, const std::string& path)
{
    if (!IsWindow(window))
        return false;
    // Raised without activation, so the keyboard focus stays where it was.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Let the window's thread repaint what was covered.
    sendQuiet(window, WM_NULL, 0, 0, nullptr);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Gives the window and the screen time to show the repaint before the pixels are copied.
    Sleep(300);
    RECT frame;
    // The window rectangle is in screen coordinates and includes the frame.
    if (!GetWindowRect(window, &frame))
        return false;
    return saveArea(frame, path);
}

bool RW_saveScreenPng(const std::string& path)
{
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return saveArea(screen, path);
}
