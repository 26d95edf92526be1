-- The knowledge corpus: what was read (knowledge_sources) and what was learned (knowledge_core).
-- Safe to run again on a database that has the schema; the repository runs it under an advisory
-- lock, because concurrent CREATE ... IF NOT EXISTS statements race in PostgreSQL's catalogue.

CREATE SCHEMA IF NOT EXISTS knowledge_sources;
CREATE SCHEMA IF NOT EXISTS knowledge_core;

CREATE TABLE IF NOT EXISTS knowledge_sources.sources (
    source_id bigserial PRIMARY KEY,
    source_kind text NOT NULL,
    title text NOT NULL CHECK (title <> ''),
    workflow_status text NOT NULL DEFAULT 'selected' CHECK (workflow_status IN (
        'selected', 'candidate', 'importing', 'structured', 'sgf_linked', 'engine_checked',
        'editor_approved', 'published', 'rejected')),
    trust_level text NOT NULL DEFAULT 'curated',
    language text NOT NULL DEFAULT '',
    author text NOT NULL DEFAULT '',
    publication_year integer,
    publisher text NOT NULL DEFAULT '',
    rights_status text NOT NULL DEFAULT 'unknown',
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS knowledge_sources.library_links (
    library_link_id bigserial PRIMARY KEY,
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    source_system text NOT NULL DEFAULT 'library',
    database_name text NOT NULL DEFAULT '',
    schema_name text NOT NULL DEFAULT 'public',
    table_name text NOT NULL DEFAULT 'library',
    library_id text NOT NULL,
    path_snapshot text NOT NULL DEFAULT '',
    file_checksum text NOT NULL DEFAULT '',
    metadata_snapshot jsonb NOT NULL DEFAULT '{}'::jsonb,
    match_status text NOT NULL DEFAULT 'confirmed',
    last_verified_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (source_system, database_name, schema_name, table_name, library_id)
);

CREATE TABLE IF NOT EXISTS knowledge_sources.source_files (
    source_file_id bigserial PRIMARY KEY,
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    file_role text NOT NULL DEFAULT 'primary',
    file_path text NOT NULL CHECK (file_path <> ''),
    file_checksum text NOT NULL DEFAULT '',
    file_size bigint,
    mime_type text NOT NULL DEFAULT '',
    page_count integer,
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    modified_at timestamptz,
    UNIQUE (source_id, file_role, file_path)
);

CREATE TABLE IF NOT EXISTS knowledge_sources.document_nodes (
    document_node_id bigserial PRIMARY KEY,
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    parent_node_id bigint REFERENCES knowledge_sources.document_nodes (document_node_id) ON DELETE SET NULL,
    node_type text NOT NULL,
    node_key text NOT NULL DEFAULT '',
    title text NOT NULL DEFAULT '',
    ordinal integer NOT NULL DEFAULT 0,
    page_from integer CHECK (page_from IS NULL OR page_from >= 1),
    page_to integer CHECK (page_to IS NULL OR page_from IS NULL OR page_to >= page_from),
    author text NOT NULL DEFAULT '',
    language text NOT NULL DEFAULT '',
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb
);
CREATE UNIQUE INDEX IF NOT EXISTS document_nodes_key_idx
    ON knowledge_sources.document_nodes (source_id, node_key) WHERE node_key <> '';

CREATE TABLE IF NOT EXISTS knowledge_sources.fragments (
    fragment_id bigserial PRIMARY KEY,
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    document_node_id bigint REFERENCES knowledge_sources.document_nodes (document_node_id) ON DELETE SET NULL,
    fragment_kind text NOT NULL,
    fragment_key text NOT NULL DEFAULT '',
    page_number integer,
    page_label text NOT NULL DEFAULT '',
    ordinal integer NOT NULL DEFAULT 0,
    bbox jsonb NOT NULL DEFAULT '{}'::jsonb,
    original_text text NOT NULL DEFAULT '',
    extracted_data jsonb NOT NULL DEFAULT '{}'::jsonb,
    content_checksum text NOT NULL DEFAULT '',
    confidence double precision CHECK (confidence IS NULL OR (confidence >= 0 AND confidence <= 1)),
    extraction_status text NOT NULL DEFAULT 'extracted',
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS fragments_key_idx
    ON knowledge_sources.fragments (source_id, fragment_key) WHERE fragment_key <> '';

CREATE TABLE IF NOT EXISTS knowledge_sources.artifacts (
    artifact_id bigserial PRIMARY KEY,
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    fragment_id bigint REFERENCES knowledge_sources.fragments (fragment_id) ON DELETE SET NULL,
    artifact_type text NOT NULL,
    file_path text NOT NULL DEFAULT '',
    text_content text NOT NULL DEFAULT '',
    payload jsonb NOT NULL DEFAULT '{}'::jsonb,
    content_checksum text NOT NULL DEFAULT '',
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS artifacts_source_idx ON knowledge_sources.artifacts (source_id);

CREATE TABLE IF NOT EXISTS knowledge_sources.corpus_sources (
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    corpus_key text NOT NULL UNIQUE,
    profile_name text NOT NULL DEFAULT '',
    database_name text NOT NULL DEFAULT '',
    schema_name text NOT NULL DEFAULT '',
    table_name text NOT NULL DEFAULT '',
    entity_type text NOT NULL DEFAULT '',
    sync_policy jsonb NOT NULL DEFAULT '{}'::jsonb,
    sync_status text NOT NULL DEFAULT 'pending',
    last_external_id bigint NOT NULL DEFAULT 0,
    indexed_count bigint NOT NULL DEFAULT 0,
    position_count bigint NOT NULL DEFAULT 0,
    error_message text NOT NULL DEFAULT '',
    last_synced_at timestamptz,
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS knowledge_sources.web_resources (
    source_id bigint NOT NULL UNIQUE REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    requested_url text NOT NULL,
    host_name text NOT NULL DEFAULT '',
    canonical_url text NOT NULL DEFAULT '',
    final_url text NOT NULL DEFAULT '',
    fetch_status text NOT NULL DEFAULT '',
    robots_allowed boolean,
    http_status integer,
    content_type text NOT NULL DEFAULT '',
    etag text NOT NULL DEFAULT '',
    last_modified text NOT NULL DEFAULT '',
    article_title text NOT NULL DEFAULT '',
    article_author text NOT NULL DEFAULT '',
    published_at text NOT NULL DEFAULT '',
    license_url text NOT NULL DEFAULT '',
    snapshot_path text NOT NULL DEFAULT '',
    content_checksum text NOT NULL DEFAULT '',
    fetched_at timestamptz,
    error_message text NOT NULL DEFAULT '',
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS web_resources_url_idx ON knowledge_sources.web_resources (requested_url);

-- The job queue. `ready` says that the job's dependency (if any) is completed; the triggers below
-- keep it, so a claim walks only claimable rows and never the dependents of failed jobs.
CREATE TABLE IF NOT EXISTS knowledge_sources.processing_jobs (
    job_id bigserial PRIMARY KEY,
    job_type text NOT NULL,
    status text NOT NULL DEFAULT 'pending'
        CHECK (status IN ('pending', 'running', 'completed', 'failed', 'cancelled')),
    priority integer NOT NULL DEFAULT 100,
    attempts integer NOT NULL DEFAULT 0,
    max_attempts integer NOT NULL DEFAULT 3,
    source_id bigint,
    document_node_id bigint,
    fragment_id bigint,
    depends_on_job_id bigint,
    payload jsonb NOT NULL DEFAULT '{}'::jsonb,
    result jsonb NOT NULL DEFAULT '{}'::jsonb,
    error_message text,
    locked_by text,
    locked_at timestamptz,
    started_at timestamptz,
    completed_at timestamptz,
    available_at timestamptz,
    dedupe_key text NOT NULL DEFAULT '',
    ready boolean NOT NULL DEFAULT true,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS processing_jobs_dedupe_idx
    ON knowledge_sources.processing_jobs (job_type, dedupe_key) WHERE dedupe_key <> '';
CREATE INDEX IF NOT EXISTS processing_jobs_claim_idx
    ON knowledge_sources.processing_jobs (priority, created_at, job_id) WHERE status = 'pending' AND ready;
CREATE INDEX IF NOT EXISTS processing_jobs_dependency_idx
    ON knowledge_sources.processing_jobs (depends_on_job_id) WHERE depends_on_job_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS processing_jobs_listing_idx
    ON knowledge_sources.processing_jobs (created_at DESC, job_id DESC);

-- A job entering "pending" (new, or set back) is ready when it has no dependency or a completed one.
CREATE OR REPLACE FUNCTION knowledge_sources.processing_job_readiness() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.status = 'pending' AND (TG_OP = 'INSERT' OR OLD.status IS DISTINCT FROM 'pending'
                                   OR OLD.depends_on_job_id IS DISTINCT FROM NEW.depends_on_job_id) THEN
        -- FOR SHARE waits for a transaction that is completing the dependency right now, so its
        -- update of the dependents and this test cannot both miss each other.
        NEW.ready := NEW.depends_on_job_id IS NULL OR EXISTS (
            SELECT 1 FROM knowledge_sources.processing_jobs d
            WHERE d.job_id = NEW.depends_on_job_id AND d.status = 'completed' FOR SHARE);
    END IF;
    RETURN NEW;
END $$;

-- A job entering or leaving "completed" makes its pending dependents ready or not.
CREATE OR REPLACE FUNCTION knowledge_sources.processing_job_dependents() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE knowledge_sources.processing_jobs SET ready = (NEW.status = 'completed')
    WHERE depends_on_job_id = NEW.job_id AND status = 'pending' AND ready <> (NEW.status = 'completed');
    RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER processing_jobs_readiness
    BEFORE INSERT OR UPDATE OF status, depends_on_job_id ON knowledge_sources.processing_jobs
    FOR EACH ROW EXECUTE FUNCTION knowledge_sources.processing_job_readiness();
CREATE OR REPLACE TRIGGER processing_jobs_dependents
    AFTER UPDATE OF status ON knowledge_sources.processing_jobs
    FOR EACH ROW WHEN ((OLD.status = 'completed') <> (NEW.status = 'completed'))
    EXECUTE FUNCTION knowledge_sources.processing_job_dependents();

-- The next claimable job, locked, skipping rows other claimers hold. The planner is kept to a walk
-- of the claim index: without statistics of a freshly filled queue (or with statistics from when it
-- was empty) it would otherwise read and sort every pending job on each claim.
CREATE OR REPLACE FUNCTION knowledge_sources.next_claimable_job() RETURNS bigint
LANGUAGE plpgsql VOLATILE SET enable_sort = off SET enable_bitmapscan = off AS $$
DECLARE
    found bigint;
BEGIN
    -- The dependency test stays as the rule itself beside `ready`, written as a lookup by key per
    -- candidate (an EXISTS lets the planner hash a scan of the whole table).
    SELECT c.job_id INTO found FROM knowledge_sources.processing_jobs AS c
    WHERE c.status = 'pending' AND c.ready AND c.attempts < c.max_attempts
        AND (c.available_at IS NULL OR c.available_at <= now())
        AND (c.depends_on_job_id IS NULL OR (SELECT d.status FROM knowledge_sources.processing_jobs AS d
                                             WHERE d.job_id = c.depends_on_job_id) = 'completed')
    ORDER BY c.priority, c.created_at, c.job_id LIMIT 1 FOR UPDATE SKIP LOCKED;
    RETURN found;
END $$;

CREATE TABLE IF NOT EXISTS knowledge_sources.processing_runs (
    processing_run_id bigserial PRIMARY KEY,
    job_id bigint NOT NULL REFERENCES knowledge_sources.processing_jobs (job_id) ON DELETE CASCADE,
    processor_type text NOT NULL,
    processor_name text NOT NULL,
    processor_version text NOT NULL DEFAULT '',
    configuration jsonb NOT NULL DEFAULT '{}'::jsonb,
    status text NOT NULL DEFAULT 'running' CHECK (status IN ('running', 'completed', 'failed')),
    output jsonb NOT NULL DEFAULT '{}'::jsonb,
    metrics jsonb NOT NULL DEFAULT '{}'::jsonb,
    error_message text,
    started_at timestamptz NOT NULL DEFAULT now(),
    finished_at timestamptz
);
CREATE INDEX IF NOT EXISTS processing_runs_job_idx ON knowledge_sources.processing_runs (job_id);

-- The end of a processing run; the number of rows written (0 for an unknown run). The run table
-- starts empty and grows by a row per job: a plan kept from its first rows, when a scan of the
-- table was cheaper than its key, would read the whole table for each run until the server analysed
-- it again. The key is walked whatever the table's size when planned.
CREATE OR REPLACE FUNCTION knowledge_sources.finish_processing_run(
    run_id bigint, run_status text, run_output jsonb, run_metrics jsonb, run_error text) RETURNS integer
LANGUAGE plpgsql VOLATILE SET enable_seqscan = off SET enable_bitmapscan = off AS $$
DECLARE
    changed integer;
BEGIN
    UPDATE knowledge_sources.processing_runs SET status = run_status, output = run_output,
        metrics = run_metrics, error_message = run_error, finished_at = now()
    WHERE processing_run_id = run_id;
    GET DIAGNOSTICS changed = ROW_COUNT;
    RETURN changed;
END $$;

CREATE TABLE IF NOT EXISTS knowledge_core.external_refs (
    external_ref_id bigserial PRIMARY KEY,
    source_system text NOT NULL,
    database_name text NOT NULL DEFAULT '',
    schema_name text NOT NULL DEFAULT '',
    table_name text NOT NULL DEFAULT '',
    entity_type text NOT NULL,
    external_id text NOT NULL,
    external_sub_id text NOT NULL DEFAULT '',
    content_checksum text NOT NULL DEFAULT '',
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    last_verified_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (source_system, database_name, schema_name, table_name, entity_type, external_id, external_sub_id)
);

CREATE TABLE IF NOT EXISTS knowledge_core.positions (
    position_id bigserial PRIMARY KEY,
    canonical_hash text NOT NULL UNIQUE CHECK (canonical_hash <> ''),
    sequence_hash text NOT NULL DEFAULT '',
    board_size integer NOT NULL CHECK (board_size BETWEEN 2 AND 52),
    to_play text NOT NULL CHECK (to_play IN ('B', 'W')),
    stones jsonb NOT NULL DEFAULT '{}'::jsonb,
    ko_state jsonb NOT NULL DEFAULT '{}'::jsonb,
    ruleset text NOT NULL DEFAULT '',
    komi double precision NOT NULL DEFAULT 0,
    canonical_sgf text NOT NULL DEFAULT '',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS knowledge_core.position_external_refs (
    position_id bigint NOT NULL REFERENCES knowledge_core.positions (position_id) ON DELETE CASCADE,
    external_ref_id bigint NOT NULL REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    role text NOT NULL DEFAULT 'contains',
    move_number integer,
    variation_path jsonb NOT NULL DEFAULT '[]'::jsonb,
    source_orientation integer CHECK (source_orientation IS NULL OR source_orientation BETWEEN 0 AND 7),
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    PRIMARY KEY (position_id, external_ref_id, role)
);
CREATE INDEX IF NOT EXISTS position_external_refs_ref_idx ON knowledge_core.position_external_refs (external_ref_id);

CREATE TABLE IF NOT EXISTS knowledge_core.position_analyses (
    analysis_id bigserial PRIMARY KEY,
    position_id bigint NOT NULL REFERENCES knowledge_core.positions (position_id) ON DELETE CASCADE,
    analysis_profile text NOT NULL,
    engine_name text NOT NULL DEFAULT 'KataGo',
    model_name text NOT NULL DEFAULT '',
    model_hash text NOT NULL DEFAULT '',
    ruleset text NOT NULL DEFAULT '',
    komi double precision NOT NULL DEFAULT 0,
    visits integer,
    root_winrate double precision,
    root_score double precision,
    ownership jsonb NOT NULL DEFAULT '[]'::jsonb,
    candidate_moves jsonb NOT NULL DEFAULT '[]'::jsonb,
    principal_variations jsonb NOT NULL DEFAULT '[]'::jsonb,
    configuration jsonb NOT NULL DEFAULT '{}'::jsonb,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (position_id, analysis_profile, model_hash, ruleset, komi)
);
CREATE INDEX IF NOT EXISTS position_analyses_position_idx ON knowledge_core.position_analyses (position_id);

CREATE TABLE IF NOT EXISTS knowledge_core.knowledge_items (
    knowledge_id bigserial PRIMARY KEY,
    item_type text NOT NULL,
    title text NOT NULL DEFAULT '',
    statement text NOT NULL DEFAULT '',
    status text NOT NULL DEFAULT 'extracted',
    language text NOT NULL DEFAULT 'en',
    confidence double precision,
    content_fingerprint text NOT NULL DEFAULT '',
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX IF NOT EXISTS knowledge_items_fingerprint_idx
    ON knowledge_core.knowledge_items (content_fingerprint) WHERE content_fingerprint <> '';
CREATE INDEX IF NOT EXISTS knowledge_items_listing_idx
    ON knowledge_core.knowledge_items (updated_at DESC, knowledge_id DESC);

CREATE TABLE IF NOT EXISTS knowledge_core.concepts (
    concept_id bigserial PRIMARY KEY,
    parent_concept_id bigint REFERENCES knowledge_core.concepts (concept_id) ON DELETE SET NULL,
    slug text NOT NULL UNIQUE,
    preferred_name text NOT NULL DEFAULT '',
    concept_type text NOT NULL DEFAULT 'topic',
    descriptions jsonb NOT NULL DEFAULT '{}'::jsonb,
    aliases jsonb NOT NULL DEFAULT '{}'::jsonb,
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS knowledge_core.concept_terms (
    concept_id bigint NOT NULL REFERENCES knowledge_core.concepts (concept_id) ON DELETE CASCADE,
    language_code text NOT NULL,
    term text NOT NULL,
    is_preferred boolean NOT NULL DEFAULT false,
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    PRIMARY KEY (concept_id, language_code, term)
);

CREATE TABLE IF NOT EXISTS knowledge_core.knowledge_item_concepts (
    knowledge_id bigint NOT NULL REFERENCES knowledge_core.knowledge_items (knowledge_id) ON DELETE CASCADE,
    concept_id bigint NOT NULL REFERENCES knowledge_core.concepts (concept_id) ON DELETE CASCADE,
    relevance double precision NOT NULL DEFAULT 1.0,
    is_primary boolean NOT NULL DEFAULT false,
    PRIMARY KEY (knowledge_id, concept_id)
);

CREATE TABLE IF NOT EXISTS knowledge_core.external_ref_concepts (
    external_ref_id bigint NOT NULL REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    concept_id bigint NOT NULL REFERENCES knowledge_core.concepts (concept_id) ON DELETE CASCADE,
    relevance double precision NOT NULL DEFAULT 1.0,
    assignment_method text NOT NULL DEFAULT 'source_metadata',
    PRIMARY KEY (external_ref_id, concept_id)
);

CREATE TABLE IF NOT EXISTS knowledge_core.external_ref_relations (
    from_external_ref_id bigint NOT NULL REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    to_external_ref_id bigint NOT NULL REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    relation_type text NOT NULL,
    metadata jsonb NOT NULL DEFAULT '{}'::jsonb,
    PRIMARY KEY (from_external_ref_id, to_external_ref_id, relation_type)
);

CREATE TABLE IF NOT EXISTS knowledge_sources.thesaurus_links (
    source_id bigint NOT NULL REFERENCES knowledge_sources.sources (source_id) ON DELETE CASCADE,
    concept_id bigint REFERENCES knowledge_core.concepts (concept_id) ON DELETE SET NULL,
    entry_key text NOT NULL,
    entry_checksum text NOT NULL DEFAULT '',
    ordinal integer NOT NULL DEFAULT 0,
    source_note text NOT NULL DEFAULT '',
    last_synced_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (source_id, entry_key)
);

-- Evidence names what it rests on by foreign key, so a proposal naming a missing fragment fails
-- instead of storing a dangling row; two absent references count as equal in its identity.
CREATE TABLE IF NOT EXISTS knowledge_core.evidence (
    evidence_id bigserial PRIMARY KEY,
    knowledge_id bigint NOT NULL REFERENCES knowledge_core.knowledge_items (knowledge_id) ON DELETE CASCADE,
    evidence_type text NOT NULL,
    fragment_id bigint REFERENCES knowledge_sources.fragments (fragment_id) ON DELETE CASCADE,
    external_ref_id bigint REFERENCES knowledge_core.external_refs (external_ref_id) ON DELETE CASCADE,
    position_id bigint REFERENCES knowledge_core.positions (position_id) ON DELETE CASCADE,
    relevance text NOT NULL DEFAULT 'supports',
    confidence double precision,
    note text,
    created_at timestamptz NOT NULL DEFAULT now(),
    CHECK (fragment_id IS NOT NULL OR external_ref_id IS NOT NULL OR position_id IS NOT NULL),
    CONSTRAINT evidence_identity UNIQUE NULLS NOT DISTINCT
        (knowledge_id, evidence_type, fragment_id, external_ref_id, position_id, relevance)
);
