// PM's message box on X11: a small window of its own with the text, drawn in
// the server's "fixed" font, and an OK button, both with core requests. The
// call waits until the box is closed: by the button, by any key, or by the
// window manager's close. The caption is the window's title.
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "error_record.h"
#include "x11_run.h"
#include "x11_errors.h"
#include "x11_ops.h"

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// The box's X resources and layout.
struct Box {
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_font_t font = 0;
  int ascent = 0, lineHeight = 0, charWidth = 0;
  int width = 0, height = 0;
  std::vector<std::string> lines;
  bool pressed = false;
};

// The text's lines, with bytes that the font cannot show made blanks.
std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> lines(1);
  for (const char* p = text; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c == '\n') lines.emplace_back();
    else if (c == '\r') continue;
    else lines.back().push_back(c < 0x20 || c > 0x7E ? ' ' : (char)c);
  }
  return lines;
}

// Draws one line of text at x, y (the baseline), at most 255 bytes a request.
void DrawText(X11Run& run, const Box& box, int x, int y, const std::string& line) {
  for (std::size_t at = 0; at < line.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, line.size() - at);
    xcb_image_text_8(run.display.c, (std::uint8_t)n, box.window, box.gc, (std::int16_t)(x + (int)at * box.charWidth),
                     (std::int16_t)y, line.data() + at);
  }
}

// The button's rectangle.
xcb_rectangle_t ButtonRect(const Box& box) {
  return {(std::int16_t)((box.width - kButtonWidth) / 2), (std::int16_t)(box.height - kMargin - kButtonHeight),
          (std::uint16_t)kButtonWidth, (std::uint16_t)kButtonHeight};
}

// Paints the text and the button.
void Draw(X11Run& run, const Box& box) {
  xcb_connection_t* c = run.display.c;
  int y = kMargin + box.ascent;
  for (const std::string& line : box.lines) {
    DrawText(run, box, kMargin, y, line);
    y += box.lineHeight;
  }
  xcb_rectangle_t b = ButtonRect(box);
  xcb_poly_rectangle(c, box.window, box.gc, 1, &b);
  DrawText(run, box, b.x + (kButtonWidth - 2 * box.charWidth) / 2, b.y + (kButtonHeight + box.ascent) / 2 - 1, "OK");
  Flush(run.display);
}

// Whether a point of the box lies on the button.
bool InButton(const Box& box, int x, int y) {
  xcb_rectangle_t b = ButtonRect(box);
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

// Opens the font and the window; false when the server refused either.
bool OpenBox(X11Run& run, Box* box, const char* text, const char* caption, ULONG style) {
  X11Display& d = run.display;
  xcb_connection_t* c = d.c;
  box->font = xcb_generate_id(c);
  if (CheckRequest(run.display, xcb_open_font_checked(c, box->font, 5, "fixed")) != 0) {
    box->font = 0;
    return false;
  }
  Answer<xcb_query_font_reply_t> metrics;
  metrics.Ask(run.display, xcb_query_font(c, box->font).sequence);
  xcb_query_font_reply_t* m = metrics.Get();
  if (!m) return false;
  box->ascent = m->font_ascent;
  box->lineHeight = m->font_ascent + m->font_descent;
  box->charWidth = std::max<int>(1, m->max_bounds.character_width);
  box->lines = SplitLines(text);
  std::size_t longest = 0;
  for (const std::string& line : box->lines) longest = std::max(longest, line.size());
  box->width = std::max<int>(kButtonWidth + 2 * kMargin, (int)longest * box->charWidth + 2 * kMargin);
  box->width = std::min<int>(box->width, d.screen->width_in_pixels);
  box->height = (int)box->lines.size() * box->lineHeight + 3 * kMargin + kButtonHeight;
  int x = std::max(0, (d.screen->width_in_pixels - box->width) / 2);
  int y = std::max(0, (d.screen->height_in_pixels - box->height) / 2);

  box->window = xcb_generate_id(c);
  std::uint32_t values[] = {d.screen->white_pixel, d.screen->black_pixel,
                            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  if (CheckRequest(run.display, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, box->window, d.root, (std::int16_t)x, (std::int16_t)y,
                                             (std::uint16_t)box->width, (std::uint16_t)box->height, 1,
                                             XCB_WINDOW_CLASS_INPUT_OUTPUT, d.screen->root_visual,
                                             XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values)) != 0) {
    box->window = 0;
    return false;
  }
  std::uint32_t n = (std::uint32_t)std::strlen(caption);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, box->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, n, caption);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, box->window, d.ewmh._NET_WM_NAME, d.ewmh.UTF8_STRING, 8, n, caption);
  xcb_atom_t protocols[] = {d.atoms.wmDeleteWindow};
  xcb_icccm_set_wm_protocols(c, box->window, d.ewmh.WM_PROTOCOLS, 1, protocols);
  xcb_atom_t type = d.ewmh._NET_WM_WINDOW_TYPE_DIALOG;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, box->window, d.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &type);
  if (style & MB_SYSTEMMODAL) {
    xcb_atom_t above = d.ewmh._NET_WM_STATE_ABOVE;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, box->window, d.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 32, 1, &above);
  }
  // Centred where we put it, and of a fixed size. The position is marked as
  // the user's own: window managers that place other windows by hand (twm)
  // take it, so that a box never waits for a click to be placed.
  xcb_size_hints_t hints;
  std::memset(&hints, 0, sizeof hints);
  xcb_icccm_size_hints_set_position(&hints, 1, x, y);
  xcb_icccm_size_hints_set_size(&hints, 1, box->width, box->height);
  xcb_icccm_size_hints_set_min_size(&hints, box->width, box->height);
  xcb_icccm_size_hints_set_max_size(&hints, box->width, box->height);
  xcb_icccm_set_wm_normal_hints(c, box->window, &hints);
  box->gc = xcb_generate_id(c);
  std::uint32_t gcValues[] = {d.screen->black_pixel, d.screen->white_pixel, box->font};
  xcb_create_gc(c, box->gc, box->window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
  xcb_map_window(c, box->window);
  Flush(run.display);
  return true;
}

// Waits for the box to be closed; false when the connection was lost first.
bool RunBox(X11Run& run, Box* box) {
  X11Display& d = run.display;
  for (;;) {
    XReply<xcb_generic_event_t> event(WaitForEvent(run.display));
    if (!event) return false;
    switch (event->response_type & 0x7F) {
      case XCB_EXPOSE:
        if (((xcb_expose_event_t*)event.get())->count == 0) Draw(run, *box);
        break;
      case XCB_MAP_NOTIFY:
        // With no window manager nobody else gives the box the keyboard.
        if (!d.wmRunning) xcb_set_input_focus(d.c, XCB_INPUT_FOCUS_POINTER_ROOT, box->window, XCB_CURRENT_TIME);
        Flush(run.display);
        break;
      case XCB_KEY_PRESS: return true;
      case XCB_BUTTON_PRESS: {
        auto* b = (xcb_button_press_event_t*)event.get();
        box->pressed = InButton(*box, b->event_x, b->event_y);
        break;
      }
      case XCB_BUTTON_RELEASE: {
        auto* b = (xcb_button_release_event_t*)event.get();
        if (box->pressed && InButton(*box, b->event_x, b->event_y)) return true;
        box->pressed = false;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* m = (xcb_client_message_event_t*)event.get();
        if (m->type == d.ewmh.WM_PROTOCOLS && m->data.data32[0] == d.atoms.wmDeleteWindow) return true;
        break;
      }
      case XCB_DESTROY_NOTIFY: box->window = 0; return true;
      default: break;
    }
  }
}

// Gives the box's resources back.
void CloseBox(X11Run& run, Box* box) {
  xcb_connection_t* c = run.display.c;
  if (box->gc) xcb_free_gc(c, box->gc);
  if (box->window) xcb_destroy_window(c, box->window);
  if (box->font) xcb_close_font(c, box->font);
  Flush(run.display);
}

}  // namespace

// Shows the box and waits for it to be closed; MBID_OK, or 0 with the error recorded.
ULONG X11MessageBox(X11Run& run, HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle) {
  if (ConnectionLost(run.display)) {
    RecordConnectionLost(run.display);
    return 0;
  }
  Box box;
  bool shown = OpenBox(run, &box, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle);
  bool closed = shown && RunBox(run, &box);
  CloseBox(run, &box);
  if (!closed) {
    if (shown) RecordConnectionLost(run.display);
    else RecordX11Error(kErrX11NoMessageBox);
    return 0;
  }
  return MBID_OK;
}
