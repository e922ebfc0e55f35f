// The product's texts; the version comes from the build (version.h).
#include "model/product.h"

#include "version.h"

const char PRODUCT_NAME[] = "Orvane";
const char PRODUCT_MAKER[] = "Pellmark";
const char PRODUCT_SUPPORT[] = "Pellmark support";
const char PRODUCT_RIGHTS[] = "Copyright (C) 2026 Pellmark. All rights reserved.";
const char PRODUCT_RUNNING_SIGN[] = "Pellmark.Orvane.Running";

const char ORVANE_VERSION[] = ORVANE_VERSION_TEXT;
const char ORVANE_LIBRARY_VERSION[] = ORVANE_VERSION_TEXT "*";
