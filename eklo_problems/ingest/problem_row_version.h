#pragma once
// One version of a problem row (aliased `p` in the statement): where it is stored and the
// transaction that wrote it. Any change to the row writes a new version elsewhere or by another
// transaction (a second change by the same transaction goes to another place while the first
// stays), and a rolled back change leaves the version before it. The function merge_candidates of
// sql/support_migration.sql writes the same expression.
#define EKLO_PROBLEM_ROW_VERSION "(p.ctid::text || '/' || p.xmin::text)"
