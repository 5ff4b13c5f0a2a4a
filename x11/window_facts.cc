// The facts of the windows of the display as one run learns them. Questions
// go out in batches: the first top-level clients' facts when the first
// enumeration begins, and further windows' facts when an enumeration hands
// out the first window of theirs that was not asked about. A batch is the
// next windows of one level, as many as the window table can still keep,
// plus one (the window that finds it full), plus the windows met so far
// without a text (which the table does not keep, so that a long run of them
// costs a few waits, not one each). So the number of waits on the server
// grows with the depth of the window tree, not with the number of windows,
// and the windows that lie beyond a full table are not asked about.
#include "window_facts.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <memory>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "windows/window_table.h"
#include "window_text.h"
#include "x11_errors.h"
#include "x11_ops.h"
#include "x11_run.h"

namespace {

// The title part asked for with a window's first questions: more than the
// 299 bytes that the window table takes. A caller that wants more (a
// capture) gets the rest asked for, up to the longest title that a run
// reads, 1 MiB.
constexpr std::uint32_t kTitleLongs = 80;
constexpr std::uint32_t kLongestTitleLongs = (1u << 20) / 4;

// Sends every question that the table, the selection and the dump will ask of the window.
void AskAbout(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  xcb_connection_t* c = d.c;
  if (!f.netName.Asked()) AskProperty(run.display, &f.netName, f.window, d.ewmh._NET_WM_NAME, kTitleLongs);
  if (!f.transient.Asked()) AskProperty(run.display, &f.transient, f.window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
  if (!f.geometry.Asked()) f.geometry.Ask(run.display, xcb_get_geometry(c, f.window).sequence);
  if (!f.tree.Asked()) f.tree.Ask(run.display, xcb_query_tree(c, f.window).sequence);
  if (f.topLevel) {
    // An EWMH window manager says iconic with _NET_WM_STATE_HIDDEN; others say it in WM_STATE.
    if (!d.ewmhWm && !f.wmState.Asked()) AskProperty(run.display, &f.wmState, f.window, d.atoms.wmState, 2);
    if (!f.netState.Asked()) AskProperty(run.display, &f.netState, f.window, d.ewmh._NET_WM_STATE, 32);
    // Whether a window on our withdrawn list is still withdrawn (its program
    // may have mapped it again) is its map state.
    if (f.onHiddenList && !f.attributes.Asked())
      f.attributes.Ask(run.display, xcb_get_window_attributes(c, f.window).sequence);
  }
  // The rest of the place (the geometry is asked above).
  AskPlace(run, f);
}

// Whether a title property answer holds any text.
bool HasText(xcb_get_property_reply_t* r) { return r && r->format == 8 && xcb_get_property_value_length(r) > 0; }

// WM_NAME, for a window without _NET_WM_NAME. Most windows have the one or
// neither, so WM_NAME is asked for only where _NET_WM_NAME is missing: for
// the whole batch at once when the first such window is met.
xcb_get_property_reply_t* LegacyName(X11Run& run, WindowFacts& f) {
  if (!f.name.Asked()) {
    if (f.batch >= 0)
      for (xcb_window_t w : run.facts.batches[f.batch]) {
        WindowFacts& g = Facts(run, w);
        if (g.name.Asked() || !g.netName.Asked()) continue;
        // A gone window (no answer at all) is not asked again.
        if (xcb_get_property_reply_t* net = g.netName.Get(); net && !HasText(net))
          AskProperty(run.display, &g.name, w, XCB_ATOM_WM_NAME, kTitleLongs);
      }
    if (!f.name.Asked()) AskProperty(run.display, &f.name, f.window, XCB_ATOM_WM_NAME, kTitleLongs);
  }
  return f.name.Get();
}

}  // namespace

// The children of a query-tree answer, topmost first (X lists them bottom first).
std::vector<xcb_window_t> TopmostFirst(xcb_query_tree_reply_t* reply) {
  std::vector<xcb_window_t> children;
  if (!reply) return children;
  const xcb_window_t* p = xcb_query_tree_children(reply);
  children.assign(p, p + xcb_query_tree_children_length(reply));
  std::reverse(children.begin(), children.end());
  return children;
}

// How many windows of a level one batch asks about: what the window table
// can still keep, the one that finds it full, and as many as were met
// without a text.
std::size_t BatchSize(X11Run& run) {
  std::size_t room = run.facts.titled < WINDOW_TABLE_SLOTS ? WINDOW_TABLE_SLOTS - run.facts.titled : 0;
  return room + 1 + run.facts.untitled;
}

// Asks about the window and the windows after it on its level that no batch
// has asked about, up to the batch size: the windows that an enumeration
// hands out next, in its order.
void AskAhead(X11Run& run, WindowFacts& f) {
  if (f.batch >= 0 || f.level < 0) return;
  const int id = (int)run.facts.batches.size();
  std::vector<xcb_window_t> batch;
  const std::size_t size = BatchSize(run);
  const std::vector<xcb_window_t>& level = run.facts.levels[f.level];
  for (std::size_t i = f.index; i < level.size() && batch.size() < size; ++i) {
    WindowFacts& g = Facts(run, level[i]);
    if (g.batch >= 0 || g.level != f.level) continue;
    g.batch = id;
    AskAbout(run, g);
    batch.push_back(g.window);
  }
  run.facts.batches.push_back(std::move(batch));
}

// Puts each window of a level that lost some of its windows at its new place.
void Reindex(X11Run& run, int level) {
  std::vector<xcb_window_t>& windows = run.facts.levels[level];
  for (std::size_t i = 0; i < windows.size(); ++i) Facts(run, windows[i]).index = i;
}

// The facts of window, made when new; a window first met in an enumeration gets its place.
WindowFacts& Learn(X11Run& run, xcb_window_t window, xcb_window_t parent, int level, bool topLevel, xcb_window_t frame) {
  std::unique_ptr<WindowFacts>& slot = run.facts.windows[window];
  if (!slot) {
    slot = std::make_unique<WindowFacts>();
    slot->window = window;
  }
  WindowFacts& f = *slot;
  if (f.level < 0 && level >= 0) {
    f.parent = parent;
    f.level = level;
    f.topLevel = topLevel;
    f.frame = frame;
    if ((std::size_t)level >= run.facts.levels.size()) run.facts.levels.resize(level + 1);
    f.index = run.facts.levels[level].size();
    run.facts.levels[level].push_back(window);
  }
  return f;
}

// Whether an answered property (a mark, WM_STATE) is there; a gone window has none.
bool HasMark(PropertyAnswer& mark) {
  xcb_get_property_reply_t* r = mark.Get();
  return r && r->type != XCB_ATOM_NONE;
}

WindowFacts& Facts(X11Run& run, xcb_window_t window) { return Learn(run, window, 0, -1, false, 0); }

void HandOut(X11Run& run, WindowFacts& f) {
  f.handedOut = true;
  AskAhead(run, f);
}

void NoteTextRead(X11Run& run, WindowFacts& f, bool titled) {
  if (!f.handedOut || f.textNoted) return;
  f.textNoted = true;
  ++(titled ? run.facts.titled : run.facts.untitled);
}

const std::vector<xcb_window_t>& AskedWith(X11Run& run, WindowFacts& f) {
  AskAhead(run, f);
  if (f.batch >= 0) return run.facts.batches[f.batch];
  run.facts.alone.assign(1, f.window);
  return run.facts.alone;
}

// Reads the child lists of the window's whole batch and places their
// children on the next level, to be asked about when they are handed out.
const std::vector<xcb_window_t>* ChildrenOf(X11Run& run, WindowFacts& f) {
  if (!f.childrenKnown) {
    // The batch's child lists came together: read them all, so that the
    // next level's windows are known in the enumeration's order.
    std::vector<xcb_window_t> group = AskedWith(run, f);
    for (xcb_window_t w : group) {
      WindowFacts& g = Facts(run, w);
      if (g.childrenKnown) continue;
      if (!g.tree.Asked()) g.tree.Ask(run.display, xcb_query_tree(run.display.c, w).sequence);
      g.childrenKnown = true;
      g.children = TopmostFirst(g.tree.Get());
      if (g.level < 0) continue;
      // A window already placed elsewhere (a client that a forged client
      // list also names below its parent) stays where it was met first: a
      // window appears once.
      std::vector<xcb_window_t> placed;
      for (xcb_window_t child : g.children) {
        WindowFacts& c = Learn(run, child, w, g.level + 1, false, 0);
        if (c.parent != w || c.topLevel) continue;
        placed.push_back(child);
      }
      g.children = std::move(placed);
    }
  }
  if (f.tree.Error() != 0) return nullptr;
  return &f.children;
}

// The questions of AskAbout that give the place.
void AskPlace(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  if (!f.geometry.Asked()) f.geometry.Ask(run.display, xcb_get_geometry(d.c, f.window).sequence);
  if (!f.topLevel) return;
  if (!f.where.Asked()) f.where.Ask(run.display, xcb_translate_coordinates(d.c, f.window, d.root, 0, 0).sequence);
  if (f.frame != f.window && f.frame != 0 && !f.frameGeometry.Asked())
    f.frameGeometry.Ask(run.display, xcb_get_geometry(d.c, f.frame).sequence);
}

// Judged by the geometry answer (asked now for a window not met before).
bool Exists(X11Run& run, WindowFacts& f) {
  if (!f.geometry.Asked()) f.geometry.Ask(run.display, xcb_get_geometry(run.display.c, f.window).sequence);
  if (f.geometry.Get()) return true;
  RecordXError(run.display, f.geometry.Error());
  return false;
}

bool ParentHeight(X11Run& run, WindowFacts& f, std::int32_t* height) {
  X11Display& d = run.display;
  *height = d.screen->height_in_pixels;
  xcb_window_t parent = f.parent;
  if (f.level < 0) {
    if (!f.tree.Asked()) f.tree.Ask(run.display, xcb_query_tree(d.c, f.window).sequence);
    if (f.tree.Get()) parent = f.tree.Get()->parent;
  }
  if (parent == d.root || parent == 0) return true;
  WindowFacts& p = Facts(run, parent);
  if (!Exists(run, p)) return false;
  *height = p.geometry.Get()->height;
  return true;
}

namespace {

// Decodes the title property answer r (of _NET_WM_NAME when net) into f.text.
void DecodeTitle(X11Run& run, WindowFacts& f, xcb_get_property_reply_t* r, bool net) {
  X11Display& d = run.display;
  TitleEncoding encoding = TitleEncoding::kUtf8;
  if (!net && r->type != d.ewmh.UTF8_STRING)
    encoding = r->type == d.atoms.compoundText ? TitleEncoding::kCompoundText : TitleEncoding::kLatin1;
  f.text = TitleToUtf8((const char*)xcb_get_property_value(r), xcb_get_property_value_length(r), encoding);
  f.textWhole = r->bytes_after == 0;
  if (!f.textWhole) f.text.erase(Utf8WithoutCutEnd(f.text.data(), f.text.size()));
}

}  // namespace

// Decoded once per run and kept; asked again, whole, when a caller wants more than the first part.
bool TitleOf(X11Run& run, WindowFacts& f, std::string* title, std::size_t wanted) {
  X11Display& d = run.display;
  if (!f.textKnown) {
    if (!f.netName.Asked()) AskProperty(run.display, &f.netName, f.window, d.ewmh._NET_WM_NAME, kTitleLongs);
    xcb_get_property_reply_t* r = f.netName.Get();
    if (!r) {
      RecordXError(run.display, f.netName.Error());
      return false;
    }
    f.text.clear();
    f.textWhole = true;
    f.textNet = HasText(r);
    if (f.textNet) {
      DecodeTitle(run, f, r, true);
    } else if (xcb_get_property_reply_t* n = LegacyName(run, f); n && n->format == 8) {
      DecodeTitle(run, f, n, false);
    }
    f.textKnown = true;
  }
  // Up to a character's length more than wanted, so that the cut at wanted sees whole characters.
  if (!f.textWhole && f.text.size() < wanted + 4) {
    PropertyAnswer whole;
    AskProperty(run.display, &whole, f.window, f.textNet ? d.ewmh._NET_WM_NAME : (xcb_atom_t)XCB_ATOM_WM_NAME, kLongestTitleLongs);
    xcb_get_property_reply_t* r = whole.Get();
    if (!r) {
      RecordXError(run.display, whole.Error());
      return false;
    }
    if (r->format == 8) DecodeTitle(run, f, r, f.textNet);
    else f.text.clear();
    // However long the title, no run reads more of it: what was read is all there is.
    f.textWhole = true;
  }
  *title = f.text;
  return true;
}

// Looks the state up in the client's _NET_WM_STATE.
bool HasNetState(X11Run& run, WindowFacts& f, xcb_atom_t state) {
  if (!f.topLevel) return false;
  if (!f.netState.Asked()) AskProperty(run.display, &f.netState, f.window, run.display.ewmh._NET_WM_STATE, 32);
  for (std::uint32_t a : PropertyValues(&f.netState))
    if (a == state) return true;
  return false;
}

// ICCCM's state, else EWMH's hidden state.
bool IsIconic(X11Run& run, WindowFacts& f) {
  if (!f.topLevel) return false;
  // WM_STATE under every manager: some EWMH ones (fvwm) set no
  // _NET_WM_STATE_HIDDEN for a window that started iconic.
  if (!f.wmState.Asked()) AskAlongLevel(run, f, &WindowFacts::wmState, run.display.atoms.wmState, 2);
  std::vector<std::uint32_t> state = PropertyValues(&f.wmState);
  return (!state.empty() && state[0] == XCB_ICCCM_WM_STATE_ICONIC) || HasNetState(run, f, run.display.ewmh._NET_WM_STATE_HIDDEN);
}

// Both maximized states of EWMH.
bool IsMaximized(X11Run& run, WindowFacts& f) {
  const xcb_ewmh_connection_t& e = run.display.ewmh;
  return HasNetState(run, f, e._NET_WM_STATE_MAXIMIZED_VERT) && HasNetState(run, f, e._NET_WM_STATE_MAXIMIZED_HORZ);
}

// Asks the batch in one go (the window alone when it is on no level).
PropertyAnswer& AskAlongLevel(X11Run& run, WindowFacts& f, PropertyAnswer WindowFacts::*answer, xcb_atom_t property,
                              std::uint32_t longs) {
  if (!(f.*answer).Asked())
    for (xcb_window_t w : AskedWith(run, f)) {
      WindowFacts& g = Facts(run, w);
      if (!(g.*answer).Asked()) AskProperty(run.display, &(g.*answer), w, property, longs);
    }
  return f.*answer;
}

namespace {

// Four CARDINALs (left, right, top, bottom) of a property answer, if it has them.
bool ReadMargins(PropertyAnswer* answer, Margins* margins) {
  std::vector<std::uint32_t> v = PropertyValues(answer);
  if (v.size() != 4) return false;
  margins->left = (std::int32_t)v[0];
  margins->right = (std::int32_t)v[1];
  margins->top = (std::int32_t)v[2];
  margins->bottom = (std::int32_t)v[3];
  return true;
}

// The client's frame: the ancestor below the root, looked for (one question
// per level, at most ICCCM's search depth) where the enumeration did not
// meet it, as under an EWMH manager; the window itself when not reparented.
xcb_window_t FrameOf(X11Run& run, WindowFacts& f) {
  if (f.frame != 0 && f.frame != f.window) return f.frame;
  X11Display& d = run.display;
  xcb_window_t w = f.window, frame = f.window;
  for (int depth = 0; depth < kClientSearchDepth; ++depth) {
    Answer<xcb_query_tree_reply_t> tree;
    tree.Ask(run.display, xcb_query_tree(d.c, w).sequence);
    xcb_query_tree_reply_t* r = tree.Get();
    if (!r || r->parent == d.root || r->parent == 0) break;
    w = frame = r->parent;
  }
  f.frame = frame;
  return frame;
}

}  // namespace

bool FrameMarginsOf(X11Run& run, WindowFacts& f, Margins* margins) {
  *margins = Margins();
  if (!f.topLevel || !run.display.wmRunning) return Exists(run, f);
  if (ReadMargins(&AskAlongLevel(run, f, &WindowFacts::frameExtents, run.display.ewmh._NET_FRAME_EXTENTS, 4), margins)) return true;
  AskPlace(run, f);
  if (!Exists(run, f)) return false;
  xcb_get_geometry_reply_t* g = f.geometry.Get();
  xcb_translate_coordinates_reply_t* where = f.where.Get();
  if (!where) {
    RecordXError(run.display, f.where.Error());
    return false;
  }
  xcb_window_t frame = FrameOf(run, f);
  if (frame == f.window) return true;
  if (!f.frameGeometry.Asked()) f.frameGeometry.Ask(run.display, xcb_get_geometry(run.display.c, frame).sequence);
  xcb_get_geometry_reply_t* fg = f.frameGeometry.Get();
  if (!fg) return true;
  // From the inside of the frame's border: where a window manager puts the
  // corner that a request names.
  std::int32_t x = where->dst_x - g->border_width, y = where->dst_y - g->border_width;
  std::int32_t insideX = fg->x + fg->border_width, insideY = fg->y + fg->border_width;
  margins->left = x - insideX;
  margins->top = y - insideY;
  margins->right = insideX + fg->width - (x + g->width + 2 * g->border_width);
  margins->bottom = insideY + fg->height - (y + g->height + 2 * g->border_width);
  return true;
}

Margins ShadowOf(X11Run& run, WindowFacts& f) {
  Margins shadow;
  if (f.topLevel) ReadMargins(&AskAlongLevel(run, f, &WindowFacts::gtkExtents, run.display.atoms.gtkFrameExtents, 4), &shadow);
  return shadow;
}

void SizeHintsOf(X11Run& run, WindowFacts& f, SizeBounds* bounds, std::uint32_t* gravity) {
  *bounds = SizeBounds();
  *gravity = kNorthWestGravity;
  xcb_get_property_reply_t* r =
      AskAlongLevel(run, f, &WindowFacts::sizeHints, XCB_ATOM_WM_NORMAL_HINTS, XCB_ICCCM_NUM_WM_SIZE_HINTS_ELEMENTS).Get();
  xcb_size_hints_t h;
  if (!r || r->type != XCB_ATOM_WM_SIZE_HINTS || !xcb_icccm_get_wm_size_hints_from_reply(&h, r)) return;
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) {
    bounds->minWidth = h.min_width;
    bounds->minHeight = h.min_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) {
    bounds->maxWidth = h.max_width;
    bounds->maxHeight = h.max_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) {
    bounds->baseWidth = h.base_width;
    bounds->baseHeight = h.base_height;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) {
    bounds->widthStep = h.width_inc > 0 ? h.width_inc : 1;
    bounds->heightStep = h.height_inc > 0 ? h.height_inc : 1;
  }
  if (h.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) *gravity = h.win_gravity;
}

// Asks for the level's attributes the first time one is needed.
xcb_get_window_attributes_reply_t* AttributesOf(X11Run& run, WindowFacts& f) {
  if (!f.attributes.Asked()) {
    // Asked for only by the actions that need them, then for the window's whole batch at once.
    for (xcb_window_t w : AskedWith(run, f)) {
      WindowFacts& g = Facts(run, w);
      if (!g.attributes.Asked()) g.attributes.Ask(run.display, xcb_get_window_attributes(run.display.c, w).sequence);
    }
  }
  return f.attributes.Get();
}

namespace {

// Asks X-Resource for the process of the client that made window.
void AskClientPid(X11Run& run, WindowFacts& f) {
  xcb_res_client_id_spec_t wanted = {f.window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  f.clientPid.Ask(run.display, xcb_res_query_client_ids(run.display.c, 1, &wanted).sequence);
}

// Whether the window's _NET_WM_PID answer came back without a value (a gone window does not count).
bool LacksNetPid(WindowFacts& f) {
  xcb_get_property_reply_t* r = f.pid.Get();
  return r && (r->format != 32 || xcb_get_property_value_length(r) < 4);
}

}  // namespace

// _NET_WM_PID first; X-Resource, where the server has it, for the windows without it.
PID ProcessOf(X11Run& run, WindowFacts& f) {
  X11Display& d = run.display;
  std::vector<std::uint32_t> v = PropertyValues(&AskAlongLevel(run, f, &WindowFacts::pid, d.ewmh._NET_WM_PID, 1));
  if (!v.empty()) return v[0];
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d.c, &xcb_res_id);
  if (!ext || !ext->present) return 0;
  if (!f.clientPid.Asked()) {
    for (xcb_window_t w : AskedWith(run, f)) {
      WindowFacts& g = Facts(run, w);
      if (!g.clientPid.Asked() && g.pid.Asked() && LacksNetPid(g)) AskClientPid(run, g);
    }
    if (!f.clientPid.Asked()) AskClientPid(run, f);
  }
  PID pid = 0;
  if (xcb_res_query_client_ids_reply_t* r = f.clientPid.Get())
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(r); it.rem;
         xcb_res_client_id_value_next(&it))
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) > 0)
        pid = *xcb_res_client_id_value_value(it.data);
  return pid;
}
