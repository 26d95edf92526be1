#pragma once
// Whether a problem (its id the SQL expression `id`) has an origin, or a question not blank among
// its texts, each as a lookup of the id in the table's index. Written as EXISTS, the server plans
// the read for its first row: a plan made while the table was small, never analysed, scans it
// from the start instead (or hashes it whole for each statement), and keeps doing so as it grows.
// An aggregate must read every matching row, so no plan reads the table for it.
// The function merge_candidates of sql/support_migration.sql writes the origin's the same way.
#define EKLO_PROBLEM_HAS_NO_ORIGIN(id)                                                                                 \
    "(SELECT min(o.problem_id) FROM {problems}.problem_origin o WHERE o.problem_id = " id ") IS NULL"
#define EKLO_PROBLEM_HAS_QUESTION(id)                                                                                  \
    "(SELECT min(t.problem_id) FROM {problems}.problem_text t WHERE t.problem_id = " id                                \
    " AND btrim(coalesce(t.question, '')) <> '') IS NOT NULL"
// Whether the problem has no text in the language (the SQL expression `language`) with a question.
#define EKLO_PROBLEM_LACKS_QUESTION_IN(id, language)                                                                   \
    "(SELECT min(t.problem_id) FROM {problems}.problem_text t WHERE t.problem_id = " id                                \
    " AND t.language_code = " language " AND t.question IS NOT NULL) IS NULL"
