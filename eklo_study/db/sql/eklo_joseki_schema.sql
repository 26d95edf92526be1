-- The joseki tree file: one row per move, linked first child / next sibling, with the canonical
-- position hash after the move. Run whole on every open, so every statement creates only what is
-- missing.
CREATE TABLE IF NOT EXISTS joseki_moves (
    move_id INTEGER PRIMARY KEY,
    x INTEGER NOT NULL,
    y INTEGER NOT NULL,
    parent_id INTEGER,
    first_child_id INTEGER,
    next_sibling_id INTEGER,
    move_quality TEXT DEFAULT 'norm',
    position_eval TEXT DEFAULT 'even',
    comment_key TEXT,
    possible_tenuki INTEGER DEFAULT 0,
    shicho_breaker INTEGER DEFAULT 0,
    position_hash TEXT
);

-- Root moves are found by their null parent; without this index every listing scans the table.
CREATE INDEX IF NOT EXISTS idx_joseki_moves_parent ON joseki_moves(parent_id);
CREATE INDEX IF NOT EXISTS idx_joseki_moves_hash ON joseki_moves(position_hash);

CREATE TABLE IF NOT EXISTS joseki_comments (
    comment_key TEXT NOT NULL,
    language TEXT NOT NULL DEFAULT 'EN',
    short_comment TEXT,
    full_comment TEXT,
    UNIQUE (comment_key, language)
);

CREATE TABLE IF NOT EXISTS joseki_sources (
    move_id INTEGER NOT NULL,
    language TEXT NOT NULL DEFAULT 'EN',
    source_text TEXT,
    UNIQUE (move_id, language)
);

CREATE TABLE IF NOT EXISTS joseki_statistics (
    move_id INTEGER NOT NULL UNIQUE,
    view_count INTEGER DEFAULT 0,
    last_viewed TIMESTAMP
);

CREATE TABLE IF NOT EXISTS joseki_transpositions (
    move_id INTEGER NOT NULL,
    alternative_parent_id INTEGER NOT NULL,
    UNIQUE (move_id, alternative_parent_id)
);
CREATE INDEX IF NOT EXISTS idx_joseki_transpositions_parent ON joseki_transpositions(alternative_parent_id);
