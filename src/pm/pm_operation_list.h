// The tools for reading the list of PM operations (pm_operations.def): each
// entry names its parameters as (Shown, Type, name) triples, and these macros
// turn the triples into a parameter list, an argument list or the list of
// their journal forms. A user defines PM_OPERATION (and PM_SEAM_OPERATION,
// for the calls that the seam serves itself) and includes the list.
#pragma once

// PM_FOR_EACH(m, a, b, ...) is m(a), m(b), ...: chosen by the number of
// parameters (one to eight, enough for the PM interface; no entry has none),
// with no __VA_OPT__, so that every preprocessor and analyser reads it.
#define PM_COUNT(...) PM_COUNT_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define PM_COUNT_(p1, p2, p3, p4, p5, p6, p7, p8, n, ...) n
#define PM_JOIN(a, b) PM_JOIN_(a, b)
#define PM_JOIN_(a, b) a##b
#define PM_FOR_EACH(m, ...) PM_JOIN(PM_FOR_EACH_, PM_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define PM_FOR_EACH_1(m, p) m(p)
#define PM_FOR_EACH_2(m, p, ...) m(p), PM_FOR_EACH_1(m, __VA_ARGS__)
#define PM_FOR_EACH_3(m, p, ...) m(p), PM_FOR_EACH_2(m, __VA_ARGS__)
#define PM_FOR_EACH_4(m, p, ...) m(p), PM_FOR_EACH_3(m, __VA_ARGS__)
#define PM_FOR_EACH_5(m, p, ...) m(p), PM_FOR_EACH_4(m, __VA_ARGS__)
#define PM_FOR_EACH_6(m, p, ...) m(p), PM_FOR_EACH_5(m, __VA_ARGS__)
#define PM_FOR_EACH_7(m, p, ...) m(p), PM_FOR_EACH_6(m, __VA_ARGS__)
#define PM_FOR_EACH_8(m, p, ...) m(p), PM_FOR_EACH_7(m, __VA_ARGS__)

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

// What a staged fault may match of a call besides its window, as the fields
// hasMsg, msg, fl, hasId, id: NoMsg nothing; Msg the message of WinPostMsg
// and WinSendMsg; Fl the flags of WinSetWindowPos; Flash 1 for a WinFlashWindow
// that starts flashing (a desktop may refuse ON and take OFF); Id the id of WinWindowFromID.
#define PM_FAULT_DETAIL_NoMsg false, 0, 0, false, 0
#define PM_FAULT_DETAIL_Msg true, msg, 0, false, 0
#define PM_FAULT_DETAIL_Fl false, 0, fl, false, 0
#define PM_FAULT_DETAIL_Flash false, 0, (fFlash ? 1u : 0u), false, 0
#define PM_FAULT_DETAIL_Id false, 0, 0, true, id
