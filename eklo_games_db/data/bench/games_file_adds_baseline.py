#!/usr/bin/env python3
"""The baseline of games_file_adds_bench: the same games added one by one to a new games file with
Python's sqlite3 module at its defaults, each with its duplicate test by hash and its own commit.

    games_file_adds_baseline.py [games=10000] [folder=a temporary folder]
"""
import hashlib
import os
import re
import sqlite3
import sys
import tempfile
import time

SCHEMA = """CREATE TABLE IF NOT EXISTS Games (
    Game_ID INTEGER PRIMARY KEY AUTOINCREMENT, SGF TEXT NOT NULL, Game_Record TEXT, Hash TEXT,
    Board_Size INTEGER DEFAULT 19, Black_Player TEXT, Black_Rank TEXT, White_Player TEXT, White_Rank TEXT,
    Result TEXT, Game_Date TEXT, Event TEXT, Round TEXT, Place TEXT, Komi REAL, Handicap INTEGER,
    Time_Limit TEXT, Rules TEXT, Annotator TEXT, Copyright TEXT, Source TEXT, User TEXT, Game_Name TEXT,
    Game_Comment TEXT, Date_Added TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    Date_Modified TIMESTAMP DEFAULT CURRENT_TIMESTAMP, Num_plays INTEGER, Tags TEXT, Notes TEXT)"""
INDEXES = [
    "CREATE INDEX IF NOT EXISTS idx_players ON Games(Black_Player, White_Player)",
    "CREATE INDEX IF NOT EXISTS idx_date ON Games(Game_Date)",
    "CREATE INDEX IF NOT EXISTS idx_event ON Games(Event)",
    "CREATE INDEX IF NOT EXISTS idx_hash ON Games(Hash) WHERE Hash IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS idx_date_added ON Games(Date_Added, Game_ID)",
]
FIELDS = {"PB": "Black_Player", "BR": "Black_Rank", "PW": "White_Player", "WR": "White_Rank", "RE": "Result",
          "DT": "Game_Date", "EV": "Event", "RO": "Round", "PC": "Place", "KM": "Komi", "HA": "Handicap",
          "TM": "Time_Limit", "RU": "Rules", "AN": "Annotator", "CP": "Copyright", "SO": "Source", "US": "User",
          "GN": "Game_Name", "GC": "Game_Comment"}
MOVE = re.compile(r";\s*([BW])\[([a-z]{0,2})\]")


def generated_game(index):
    state = index + 1
    parts = ["(;GM[1]FF[4]SZ[19]PB[Black %d]PW[White %d]RE[B+R]DT[2020-01-01]KM[6.5]" % (index % 97, index % 89)]
    for i in range(120):
        point = ""
        for _ in range(2):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            point += chr(ord("a") + (state >> 16) % 19)
        parts.append(";%s[%s]" % ("W" if i % 2 else "B", point))
    return "".join(parts) + ")"


def metadata(sgf):
    fields = {}
    size = re.search(r"SZ\[(\d+)\]", sgf)
    fields["Board_Size"] = int(size.group(1)) if size else 19
    for prop, column in FIELDS.items():
        found = re.search(r"(?<![A-Z])" + prop + r"\[((?:\\.|[^\]])*)\]", sgf)
        if not found:
            continue
        value = found.group(1).strip()
        if column == "Komi":
            value = float(value.replace(",", "."))
        elif column == "Handicap":
            value = int(value)
        fields[column] = value
    return fields


def add_game(conn, sgf):
    fields = metadata(sgf)
    line = "".join(";%s[%s]" % m for m in MOVE.findall(sgf))
    moves = line.split(";")[1:]
    digest = hashlib.sha256(";".join(moves[:100]).encode()).hexdigest()[:16] if line else ""
    fields.update({"Game_Record": line, "Hash": digest, "Num_plays": line.count(";"), "SGF": sgf})
    cur = conn.cursor()
    for row in cur.execute("SELECT Game_ID, Board_Size, SGF FROM Games WHERE Hash = ? ORDER BY Game_ID", (digest,)):
        if "".join(";%s[%s]" % m for m in MOVE.findall(row[2])) == line:
            raise ValueError("DUPLICATE_FOUND:%d" % row[0])
    columns = list(fields)
    cur.execute("INSERT INTO Games (%s) VALUES (%s)" % (", ".join(columns), ", ".join("?" * len(columns))),
                [fields[c] for c in columns])
    conn.commit()
    return cur.lastrowid


def main():
    games = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    folder = sys.argv[2] if len(sys.argv) > 2 else None
    texts = [generated_game(i) for i in range(games)]
    with tempfile.TemporaryDirectory(prefix="adds-", dir=folder) as scratch:
        start = time.perf_counter()
        conn = sqlite3.connect(os.path.join(scratch, "games.db"))
        conn.execute(SCHEMA)
        for statement in INDEXES:
            conn.execute(statement)
        conn.commit()
        for sgf in texts:
            add_game(conn, sgf)
        conn.close()
        seconds = time.perf_counter() - start
    print("%d games added in %.3f s: %.0f games/s" % (games, seconds, games / seconds))


if __name__ == "__main__":
    main()
