#pragma once
// The layouts package under one include: the layout model, the plan contracts, template
// selection, the planner with its layout engine, page sizes, content measurement and page geometry.
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/content_sources.h"
#include "eklo_book/layouts/layout_model.h"
#include "eklo_book/layouts/layout_plan.h"
#include "eklo_book/layouts/layout_planner.h"
#include "eklo_book/layouts/page_geometry.h"
#include "eklo_book/layouts/page_sizes.h"
#include "eklo_book/layouts/preflight.h"
#include "eklo_book/layouts/template_selection.h"
