// The Presentation Manager and control-program interface that TEMBRIAL is
// written against: handle types, constants, records and operations, in PM's
// spelling. These are our own declarations of just what the program uses;
// the backend that serves them (the simulated PM on hosts without PM) is
// chosen when PM starts, and no caller knows which one it got.
#pragma once

#include <cstddef>
#include <cstdint>

// --- Basic types -------------------------------------------------------
// PM's integers have fixed widths: LONG and ULONG are 32 bits on every host.
typedef std::uint32_t ULONG;
typedef std::int32_t LONG;
typedef std::uint16_t USHORT;
typedef std::int16_t SHORT;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef ULONG BOOL;
typedef char* PSZ;
typedef const char* PCSZ;
typedef char* PCH;
typedef void* PVOID;
typedef void** PPVOID;
typedef ULONG APIRET;   // return code of a control-program call, 0 = success
typedef ULONG ERRORID;  // PM error id

#define FALSE 0
#define TRUE 1

// Handles are unsigned 32-bit values; 0 (NULLHANDLE) means none.
typedef ULONG LHANDLE;
typedef LHANDLE HWND;   // window
typedef LHANDLE HAB;    // anchor block
typedef LHANDLE HMQ;    // message queue
typedef LHANDLE HENUM;  // window enumeration
typedef ULONG PID;      // process id
typedef ULONG TID;      // thread id
typedef PID* PPID;
typedef TID* PTID;

#define NULLHANDLE ((LHANDLE)0)

// Message parameters and results are pointer-wide, so that a parameter can
// carry an address of this process (the menu queries pass one).
typedef void* MPARAM;
typedef void* MRESULT;

// A message parameter from a 32-bit value.
inline MPARAM MPFROMLONG(ULONG l) { return (MPARAM)(std::uintptr_t)l; }
// A message parameter from an address.
inline MPARAM MPFROMP(void* p) { return (MPARAM)p; }
// A message parameter from two 16-bit values: s1 in the low half, s2 in the high half.
inline MPARAM MPFROM2SHORT(USHORT s1, USHORT s2) {
  return (MPARAM)(std::uintptr_t)((ULONG)s1 | ((ULONG)s2 << 16));
}
// The low 32 bits of a message parameter.
inline ULONG LONGFROMMP(MPARAM mp) { return (ULONG)(std::uintptr_t)mp; }
// The low 16 bits of a message parameter.
inline USHORT SHORT1FROMMP(MPARAM mp) { return (USHORT)(std::uintptr_t)mp; }
// The high 16 bits of the low 32 bits of a message parameter.
inline USHORT SHORT2FROMMP(MPARAM mp) { return (USHORT)((std::uintptr_t)mp >> 16); }
// A message result from a 32-bit value.
inline MRESULT MRFROMLONG(ULONG l) { return (MRESULT)(std::uintptr_t)l; }
// The low 32 bits of a message result.
inline ULONG LONGFROMMR(MRESULT mr) { return (ULONG)(std::uintptr_t)mr; }
// The low 16 bits of a message result.
inline USHORT SHORT1FROMMR(MRESULT mr) { return (USHORT)(std::uintptr_t)mr; }

// --- Windows -----------------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// WinQueryWindow relations.
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_FRAMEOWNER 8

// Frame control ids.
#define FID_SYSMENU 0x8002
#define FID_MENU 0x8005

// WinSetWindowPos and SWP.fl flags.
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

// A window's position record, as WinQueryWindowPos fills it.
typedef struct _SWP {
  ULONG fl;  // SWP_ state flags
  LONG x;
  LONG y;
  LONG cx;
  LONG cy;
  HWND hwndInsertBehind;
  HWND hwnd;
} SWP;
typedef SWP* PSWP;

// A rectangle; WinInvalidateRect is passed none (NULL) for the whole window.
typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
} RECTL;
typedef RECTL* PRECTL;

// --- Messages ----------------------------------------------------------
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_SAVEAPPLICATION 0x003E

#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_QUERYITEMTEXT 0x018B
#define MM_QUERYITEMCOUNT 0x0184
#define MM_ITEMIDFROMPOSITION 0x0190

#define MIT_ERROR ((USHORT)0xFFFF)  // MM_ITEMIDFROMPOSITION: no item there

#define MIS_SEPARATOR 0x0004

// One menu item, as a menu window writes it on MM_QUERYITEM: 16 bytes.
typedef struct _MENUITEM {
  SHORT iPosition;    // position of the item in its menu
  USHORT afStyle;     // MIS_ style bits
  USHORT afAttribute; // MIA_ attribute bits
  USHORT id;          // item id
  HWND hwndSubMenu;   // the item's sub-menu, or 0
  ULONG hItem;        // item handle: the bitmap of a bitmap item
} MENUITEM;
typedef MENUITEM* PMENUITEM;
static_assert(sizeof(MENUITEM) == 16, "MENUITEM is 16 bytes");
static_assert(offsetof(MENUITEM, hwndSubMenu) == 8, "MENUITEM layout");

// --- Errors ------------------------------------------------------------
// PM's error record: offaoffszMsg is the offset, from the record's start, of
// an array of 16-bit offsets (again from the record's start) of the message
// texts; the first message is the one that counts.
typedef struct _ERRINFO {
  ULONG cbFixedErrInfo;
  ERRORID idError;
  ULONG cDetailLevel;
  ULONG offaoffszMsg;
  ULONG offBinaryData;
} ERRINFO;
typedef ERRINFO* PERRINFO;

// --- Message box -------------------------------------------------------
#define MB_OK 0x0000
#define MB_ICONHAND 0x0040
#define MB_SYSTEMMODAL 0x1000
#define MB_MOVEABLE 0x4000
#define MBID_OK 1

// --- Control program ---------------------------------------------------
#define PAG_READ 0x0001
#define PAG_WRITE 0x0002
#define PAG_COMMIT 0x0010
#define OBJ_GETTABLE 0x0100
#define OBJ_GIVEABLE 0x0200

#define NO_ERROR 0

// --- Operations ---------------------------------------------------
// Every operation, with its contract, is in pm_operations.def.
#include "pm/pm_operation_list.h"
#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...) \
  result prefix##name(PM_PARAMETERS(__VA_ARGS__));
#define PM_SEAM_OPERATION(prefix, name, result, ...) result prefix##name(PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"
