// The tools for reading the list of PM operations (pm_operations.def): each
// entry names its parameters as (Shown, Type, name) triples, and these macros
// turn the triples into a parameter list, an argument list or the list of
// their journal forms. A user defines PM_OPERATION (and PM_SEAM_OPERATION,
// for the calls that the seam serves itself) and includes the list.
#pragma once

// PM_FOR_EACH(m, a, b, ...) is m(a), m(b), ...: rescanned often enough for
// the longest parameter list of the PM interface.
#define PM_PARENS ()
#define PM_EXPAND(...) PM_EXPAND3(PM_EXPAND3(PM_EXPAND3(PM_EXPAND3(__VA_ARGS__))))
#define PM_EXPAND3(...) PM_EXPAND2(PM_EXPAND2(PM_EXPAND2(PM_EXPAND2(__VA_ARGS__))))
#define PM_EXPAND2(...) PM_EXPAND1(PM_EXPAND1(PM_EXPAND1(PM_EXPAND1(__VA_ARGS__))))
#define PM_EXPAND1(...) __VA_ARGS__
#define PM_FOR_EACH(m, ...) __VA_OPT__(PM_EXPAND(PM_FOR_EACH_STEP(m, __VA_ARGS__)))
#define PM_FOR_EACH_STEP(m, first, ...) m(first) __VA_OPT__(, PM_FOR_EACH_AGAIN PM_PARENS(m, __VA_ARGS__))
#define PM_FOR_EACH_AGAIN() PM_FOR_EACH_STEP

// One parameter (Shown, Type, name) as a declaration, a type, a name.
#define PM_DECLARATION_OF(p) PM_DECLARATION_OF_ p
#define PM_DECLARATION_OF_(shown, type, name) type name
#define PM_TYPE_OF(p) PM_TYPE_OF_ p
#define PM_TYPE_OF_(shown, type, name) type
#define PM_NAME_OF(p) PM_NAME_OF_ p
#define PM_NAME_OF_(shown, type, name) name
// Its journal form: Journal<Shown>(name, result) of call_journal.h.
#define PM_SHOWN_OF(p) PM_SHOWN_OF_ p
#define PM_SHOWN_OF_(shown, type, name) Journal##shown(name, result)

// The whole parameter list of an entry, in each of those forms.
#define PM_PARAMETERS(...) PM_FOR_EACH(PM_DECLARATION_OF, __VA_ARGS__)
#define PM_TYPES(...) PM_FOR_EACH(PM_TYPE_OF, __VA_ARGS__)
#define PM_ARGUMENTS(...) PM_FOR_EACH(PM_NAME_OF, __VA_ARGS__)
#define PM_SHOWN(...) PM_FOR_EACH(PM_SHOWN_OF, __VA_ARGS__)

// A staged fault's message argument: NoMsg for the calls that take none,
// Msg for WinPostMsg and WinSendMsg (their parameter msg).
#define PM_FAULT_MESSAGE_NoMsg false, 0
#define PM_FAULT_MESSAGE_Msg true, msg
