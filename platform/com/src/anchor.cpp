namespace sv_com_detail { void Anchor() {} }
