-- The template account database. Every login of a new account copies it.
--
-- Text columns are TEXT (never NUMERIC affinity, which would turn "001" into
-- 1). Names compare without letter case; numbers and times compare as plain
-- text, so a date range over "yyyy-mm-dd hh:nn:ss" texts works by comparison.

CREATE TABLE member (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT COLLATE NOCASE,
  mobilephone TEXT,
  phone TEXT,
  address TEXT COLLATE NOCASE,
  demo TEXT COLLATE NOCASE,
  birthday TEXT,
  sex TEXT COLLATE NOCASE,
  email TEXT COLLATE NOCASE,
  addtime TEXT,
  updatetime TEXT,
  -- A contact without a group belongs to the root; a NULL written here is
  -- stored as 0 so that counts per group never meet a NULL.
  lb INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  xb TEXT
);

CREATE TABLE membertype (
  lbid INTEGER PRIMARY KEY AUTOINCREMENT,
  lbname TEXT COLLATE NOCASE,
  lborder INTEGER,
  sjid INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  addtime TEXT,
  updatetime TEXT
);

CREATE TABLE messagelb (
  lbid INTEGER PRIMARY KEY AUTOINCREMENT,
  lbname TEXT COLLATE NOCASE,
  lborder INTEGER DEFAULT 0,
  sjid INTEGER DEFAULT 0,
  addtime TEXT,
  updatetime TEXT
);

CREATE TABLE message (
  messageid INTEGER PRIMARY KEY AUTOINCREMENT,
  messagecontent TEXT,
  messagelb INTEGER,
  addtime TEXT,
  updatetime TEXT
);

CREATE TABLE send (
  sendid INTEGER PRIMARY KEY AUTOINCREMENT,
  sendphone TEXT,
  sendtime TEXT,
  sendcontent TEXT,
  sendresult TEXT,
  sendcount INTEGER
);

CREATE TABLE receive (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT,
  messagecontent TEXT,
  receivetime TEXT
);

CREATE TABLE mmssend (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mmstitle TEXT,
  mmsfilename TEXT,
  sendtime TEXT,
  phone TEXT,
  phonenum INTEGER,
  mmssize TEXT,
  sendresult TEXT
);

CREATE TABLE mmstemp (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mmstitle TEXT COLLATE NOCASE,
  mmsfilename TEXT,
  createtime TEXT,
  mmssize TEXT
);

-- What the service billed of an MMS, number by number: per MMS (a digest of
-- its title and package) and number, the process that sends or sent it and
-- whether its call was answered. A send makes the table in an older account
-- database with this same statement.
CREATE TABLE mmsnumbers (mmskey TEXT NOT NULL, phone TEXT NOT NULL, owner TEXT NOT NULL, billed INTEGER NOT NULL, PRIMARY KEY (mmskey, phone));

-- Where an MMS send that ended early went on in earlier versions: per send (a
-- digest of its title, package and numbers), how many of its numbers the
-- service answered. Still read, and dropped once its send was asked about.
CREATE TABLE mmsresume (sendkey TEXT PRIMARY KEY, done INTEGER NOT NULL);

-- The request of a send that is out (an SMS request or an MMS call): written
-- before it goes and dropped with its answer, so that a send cut short while
-- it waited leaves which numbers may have been billed without a record (an
-- MMS call's with the MMS's title). A send makes the table in an older account
-- database with this same statement, or adds the title to an older table.
CREATE TABLE sendinflight (kind TEXT NOT NULL, sendkey TEXT NOT NULL, owner TEXT NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL, total INTEGER NOT NULL, sendtime TEXT NOT NULL, numbers TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', PRIMARY KEY (kind, sendkey));

CREATE INDEX member_lb ON member(lb);
CREATE INDEX member_mobilephone ON member(mobilephone);
CREATE INDEX send_sendtime ON send(sendtime);
CREATE INDEX receive_receivetime ON receive(receivetime);
-- The duplicate check of the inbox's store seeks on the whole key. The first
-- store on an older account database makes it with this same statement.
CREATE INDEX IF NOT EXISTS receive_key ON receive(receivetime, phone, messagecontent);
