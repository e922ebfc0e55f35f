// The product's own texts: its name, its maker and its version, written once
// here and handed to the library at start-up (VORN_setProductNames,
// VORN_Init). Message texts that name the product stay in the catalogue.
#pragma once

// "Orvane": captions, logs and the name the library folders and keys carry.
extern const char PRODUCT_NAME[];
// "Pellmark": the maker, whose folder holds the product's data folder.
extern const char PRODUCT_MAKER[];
// Whom the user is asked to notify in assertion reports.
extern const char PRODUCT_SUPPORT[];
// The rights notice of the about box.
extern const char PRODUCT_RIGHTS[];
// The name of the sign that Orvane runs, which every instance holds and the
// setup and the uninstaller look for (installer/orvane.nsi names it too):
// "Pellmark.Orvane.Running", in the "Global\" namespace or the session's.
extern const char PRODUCT_RUNNING_SIGN[];

// The program's version (the project version of the build, such as "1.501"),
// and the version text of the library's reports (the same followed by '*').
extern const char ORVANE_VERSION[];
extern const char ORVANE_LIBRARY_VERSION[];
