#pragma once

// The shared services unit: settings and folders, message dialogs, object-type codes, names and
// captions, catalog SQL pieces, the statement parser and the source formatter. Each topic has its
// own header; this one gathers them.
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_catalog.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_files.h"
#include "services/qosub_format.h"
#include "services/qosub_globals.h"
#include "services/qosub_keywords.h"
#include "services/qosub_objinfo.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_parser.h"
#include "services/qosub_quote.h"
#include "services/qosub_scramble.h"
#include "services/qosub_script.h"
#include "services/qosub_sqlhistory.h"
#include "services/qosub_sysinfo.h"
#include "services/qosub_tooloptions.h"
