#pragma once

// The data-access layer over libpq: connections, queries, data sets, fields, data sources
// and data links.
#include "dataset.h"
#include "datasource.h"
#include "fdconnection.h"
#include "fderrors.h"
#include "fdfield.h"
#include "fdparams.h"
#include "fdquery.h"
#include "fdtypes.h"
