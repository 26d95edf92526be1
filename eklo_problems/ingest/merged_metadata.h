#pragma once
#include "eklo_problems/ingest/problem_id_reads.h"

// The metadata of a problem row (aliased `p`) that a merge updates, with the question review flag
// as the record's texts, still to be stored, are to leave it: cleared for a question not blank
// among the problem's texts, or in one of `languages` (a JSON array: the record's languages with
// a question not blank) whose stored question is null or missing, which the record's question
// then fills; set otherwise.
#define EKLO_MERGED_METADATA_WITH_FLAG(languages)                                                                      \
    "CASE WHEN " EKLO_PROBLEM_HAS_QUESTION(                                                                            \
        "p.problem_id") " OR EXISTS (SELECT 1 FROM jsonb_array_elements_text(" languages                               \
                        ") AS l (language_code) WHERE " EKLO_PROBLEM_LACKS_QUESTION_IN(                                \
                            "p.problem_id", "l.language_code") ") "                                                    \
                                                               "THEN (p.metadata || '{\"answer_tree_merged\": "        \
                                                               "true}'::jsonb) - 'question_needs_review' "             \
                                                               "ELSE p.metadata || '{\"answer_tree_merged\": true, "   \
                                                               "\"question_needs_review\": true}'::jsonb END"
