-- How one occurrence of a diagram is shown, in its source's orientation. The range rule is that of
-- the books' board-view columns; the repository validates the view before it writes.
CREATE TABLE IF NOT EXISTS knowledge_sources.diagram_presentations (
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    external_ref_id bigint NOT NULL UNIQUE REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    col_from integer,
    col_to integer,
    row_from integer,
    row_to integer,
    is_arbitrary boolean NOT NULL DEFAULT false,
    updated_at timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT diagram_presentations_view_check CHECK (
        ((col_from IS NULL AND col_to IS NULL) OR (col_from BETWEEN 1 AND 52 AND col_to BETWEEN col_from AND 52))
        AND ((row_from IS NULL AND row_to IS NULL) OR (row_from BETWEEN 1 AND 52 AND row_to BETWEEN row_from AND 52))
        AND (NOT is_arbitrary OR (col_from IS NOT NULL AND row_from IS NOT NULL)))
);
